#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "display/display_settings.hpp"

namespace tolmex {

// Every byte of the display file that tolmex makes itself, rather than takes from the source:
// the AVATAR level-0 codes (colour 16 01, blink 16 02, cursor up 16 03, repeat 19, clear 0C)
// and the host's embedded commands (groups starting with 0F, 0B before a clear, the force 02).

inline constexpr std::string_view kHeaderStart{"\x0B\x0C"};
inline constexpr std::string_view kBlinkCode{"\x16\x02"};
// Two lines of 79 painted spaces, the cursor back up onto the first: ends a page or the file.
inline constexpr std::string_view kPaintedLines{"\x19\x20\x4F\n\x19\x20\x4F\x16\x03\n"};
inline constexpr std::string_view kForceByte{"\x02"};
// Written on its own line after the log-file command.
inline constexpr std::string_view kLogFileEnd{"\x0FP\n"};

// The host's page prompts. The 0F groups are the host's own embedded commands.
inline constexpr std::string_view kMorePrompt{"More [Y,n]? \x0FR|YN= \x0FUN\x0FQ\n\x0C", 26};
inline constexpr std::string_view kEnterText{"Press ENTER to continue...\x0FR| ", 30};
inline constexpr std::string_view kEnterPrompt{"Press ENTER to continue...\x0FR| \x0C", 31};

constexpr std::string_view promptText(PagePrompt prompt) { return prompt == PagePrompt::Enter ? kEnterPrompt : kMorePrompt; }

// 16 01 a for a of 32 or more; 16 01 10 (a + 80h) below, so the attribute byte is never below
// 20h. No attribute (NOCOLOR): no code.
inline std::string colorCode(std::optional<int> attribute) {
    if (!attribute) return {};
    if (*attribute >= 32) return {'\x16', '\x01', static_cast<char>(*attribute)};
    return {'\x16', '\x01', '\x10', static_cast<char>(*attribute + 0x80)};
}

inline std::string blinkCode(bool blink) { return blink ? std::string(kBlinkCode) : std::string(); }

// 0F 46 name and 0F 4F name: the host's exit-file and log-file commands.
inline std::string exitFileCommand(std::string_view name) { return std::string("\x0F" "F") += name; }
inline std::string logFileCommand(std::string_view name) { return std::string("\x0F" "O") += name; }

// What follows a text of `length` bytes so that it spans 79 columns on a background: one space
// at 53, 63 or 69 (their counts would be 1A, 10 and 0A), then 19 20 n for the rest.
struct Fill {
    char bytes[4] = {};
    std::size_t size = 0;
    std::string_view view() const { return {bytes, size}; }
};

constexpr Fill computeFill(std::size_t length) {
    Fill fill;
    if (length == 53 || length == 63 || length == 69) {
        fill.bytes[fill.size++] = ' ';
        ++length;
    }
    if (length < kTextWidth) {
        fill.bytes[fill.size++] = '\x19';
        fill.bytes[fill.size++] = ' ';
        fill.bytes[fill.size++] = static_cast<char>(kTextWidth - length);
    }
    return fill;
}

inline constexpr auto kFills = [] {
    std::array<Fill, kTextWidth + 1> fills{};
    for (std::size_t length = 0; length <= kTextWidth; ++length) fills[length] = computeFill(length);
    return fills;
}();

// The fills of text without a background: none.
inline constexpr std::array<Fill, kTextWidth + 1> kNoFills{};

// The fill for a text of `length` bytes, looked up: this runs once per painted line.
constexpr const Fill& fillCode(std::size_t length) { return kFills[length < kTextWidth ? length : kTextWidth]; }

}  // namespace tolmex
