#pragma once

#include <cstddef>
#include <string_view>

namespace tolmex {

inline constexpr std::size_t kScreenWidth = 79;

// What follows a text of `length` bytes so that it spans 79 columns on a background: one space
// at 53, 63 or 69 (their counts would be 1A, 10 and 0A), then 19 20 n for the rest.
struct Fill {
    char bytes[4] = {};
    std::size_t size = 0;
    std::string_view view() const { return {bytes, size}; }
};

Fill fillCode(std::size_t length);

}  // namespace tolmex
