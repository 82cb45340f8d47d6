#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "display/display_settings.hpp"

namespace tolmex {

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

// The fill for a text of `length` bytes, looked up: this runs once per painted line.
constexpr const Fill& fillCode(std::size_t length) { return kFills[length < kTextWidth ? length : kTextWidth]; }

}  // namespace tolmex
