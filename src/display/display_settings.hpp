#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolmex {

// The width of a line of text on the caller's screen: lines are wrapped and painted to it.
inline constexpr std::size_t kTextWidth = 79;
// Lines on a page; one fewer on a page that starts with the blurb.
inline constexpr int kLinesPerPage = 21;
inline constexpr int kLinesPerPageUnderBlurb = 20;

// The host's page prompts. The 0F groups are the host's own embedded commands.
inline constexpr std::string_view kMorePrompt{"More [Y,n]? \x0FR|YN= \x0FUN\x0FQ\n\x0C", 26};
inline constexpr std::string_view kEnterText{"Press ENTER to continue...\x0FR| ", 30};
inline constexpr std::string_view kEnterPrompt{"Press ENTER to continue...\x0FR| \x0C", 31};

// What shapes the display file, as the config section's statements set it. Text fields are
// byte strings written into the file as they stand.
struct DisplaySettings {
    std::string textColor;
    std::string promptColor;
    std::string blurbColor;  // empty: the blurb takes the prompt colour
    bool textOnBackground = false;
    bool blurbOnBackground = false;
    std::string blinkCode;
    std::string pagePrompt{kMorePrompt};
    bool startWithForceByte = false;

    std::string blurb;  // already centred
    bool blurbRepeat = false;
    bool blurbDefer = false;

    std::string exitFileCommand;
    std::string logFileCommand;
    std::int16_t maxBlank = 0;  // 0: no limit

    int tabStop = 0;      // TABS: 0 makes each tab one space
    bool reflow = false;  // REFLOW: words and paragraphs kept apart at joints
};

}  // namespace tolmex
