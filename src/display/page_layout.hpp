#pragma once

#include <string>

#include "display/display_settings.hpp"

namespace tolmex {

// What the writer derives from the settings before it writes a byte.
struct PageLayout {
    std::string fullPromptColor;  // the prompt colour and the blink code
    std::string blurbColor;       // the blurb's own colour, else the full prompt colour
    std::string blurbLine;        // the blurb, with its fill on a background; empty without a blurb
    std::string pageBreak;        // what follows the page-end lines of every full page
    int firstLinesPerPage = kLinesPerPage;
    int laterLinesPerPage = kLinesPerPage;
};

PageLayout layoutPages(const DisplaySettings& settings);

}  // namespace tolmex
