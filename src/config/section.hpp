#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "display/display_settings.hpp"
#include "textio/source_filter.hpp"
#include "textio/utf8_decoder.hpp"

namespace tolmex {

// Which section to apply, as the command line asks.
struct SectionQuery {
    std::string_view label;
    // With the files named on the command line, SOURCE and TARGET have no effect.
    bool filesFromCommandLine = false;
};

// What the config section decides: the files (unless the command line named them, in which case
// they are filled in beforehand and kept) and everything that shapes the display file.
struct Section {
    std::string sourcePath;
    std::string targetPath;
    DisplaySettings display;
    SourceFilters filters;
    CharsetCounts blurbCounts;  // what decoding the blurb met, reported with the source's
    // The lines of the last SOURCE and TARGET that set the files, for the config check.
    std::size_t sourceLine = 0;
    std::size_t targetLine = 0;
};

}  // namespace tolmex
