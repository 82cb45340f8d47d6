#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tolmex {

// The width of a line of text on the caller's screen: lines are wrapped and painted to it.
inline constexpr std::size_t kTextWidth = 79;
// The rows of the caller's screen (PAGELENGTH): a page holds three fewer lines of text (the
// page end takes them), one fewer again on a page that starts with the blurb.
inline constexpr int kDefaultPageLength = 24;
inline constexpr int kLeastPageLength = 10;
inline constexpr int kMostPageLength = 100;
constexpr int linesPerPage(int pageLength, bool underBlurb) { return pageLength - 3 - (underBlurb ? 1 : 0); }

// The printable colour codes a section's text may hold (COLORCODES): "|" and two digits, "@X"
// and two hex digits.
struct ColorCodes {
    bool pipe = false;
    bool at = false;
    bool any() const { return pipe || at; }
};

// The prompt that ends every full page: "More [Y,n]? ", or "Press ENTER to continue..." with
// ENTER or FORCE.
enum class PagePrompt { More, Enter };

// What shapes the display file, as the config section's statements mean it; the bytes that
// carry each meaning are made in display/avatar.hpp.
struct DisplaySettings {
    // PC text attributes (1-127); none under NOCOLOR.
    std::optional<int> textAttribute;
    std::optional<int> promptAttribute;
    std::optional<int> blurbAttribute;  // none: the blurb takes the prompt colour
    bool textOnBackground = false;      // set by an attribute of 16 or more; NOCOLOR keeps it
    bool blurbOnBackground = false;
    bool blink = false;
    PagePrompt pagePrompt = PagePrompt::More;
    bool startWithForceByte = false;

    std::optional<std::string> blurb;  // BLURBTEXT as written (in PC bytes); centred when laid out
    bool blurbRepeat = false;
    bool blurbDefer = false;

    std::optional<std::string> exitFile;  // EXITFILE's name, which may be empty
    std::optional<std::string> logFile;   // LOGFILE's
    std::int16_t maxBlank = 0;            // 0: no limit

    int tabStop = 0;      // TABS: 0 makes each tab one space
    bool reflow = false;  // REFLOW: words and paragraphs kept apart at joints
    int pageLength = kDefaultPageLength;
    ColorCodes colorCodes;
};

}  // namespace tolmex
