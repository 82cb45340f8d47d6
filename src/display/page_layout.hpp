#pragma once

#include <string>
#include <string_view>

#include "display/display_settings.hpp"

namespace tolmex {

// What the writer derives from the settings before it writes a byte: the settings' meanings
// turned into the bytes that recur.
struct PageLayout {
    std::string textColor;        // the text's colour code; empty under NOCOLOR
    std::string fullPromptColor;  // the prompt colour and the blink code
    std::string blurbColor;       // the blurb's own colour, else the full prompt colour
    std::string blurbLine;        // the blurb centred, with its fill on a background; empty without a blurb
    std::string pageBreak;        // what follows the page-end lines of every full page
    std::string pageBreakBeforeText;  // the same without the text colour it ends with
    int firstLinesPerPage = linesPerPage(kDefaultPageLength, false);
    int laterLinesPerPage = linesPerPage(kDefaultPageLength, false);
};

PageLayout layoutPages(const DisplaySettings& settings);

// The blurb's text with spaces before it, so that it stands in the middle of 79 columns; a text
// of 79 or more stays as it is. With `codesTakeNoColumn` its AVATAR colour codes are not counted.
std::string centred(std::string_view text, bool codesTakeNoColumn = false);

}  // namespace tolmex
