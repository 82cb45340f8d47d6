#pragma once

#include <cstddef>
#include <cstring>

namespace tolmex {

// The spaces a tab at `column` (counted from the start of its read) becomes: one without TABS,
// else those up to the next multiple of `tabStop`.
inline std::size_t tabSpaces(std::size_t column, int tabStop) {
    if (tabStop == 0) return 1;
    const auto every = static_cast<std::size_t>(tabStop);
    // Tab stops are mostly 4 or 8: a mask, not a division.
    return (every & (every - 1)) == 0 ? every - (column & (every - 1)) : every - column % every;
}

inline constexpr char kSixteenSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// A tab's `spaces` stored at `to`, which has room for 16 at least. Most stops are near: sixteen
// spaces stored at once, the few past them overwritten by what follows.
inline void storeTabSpaces(char* to, std::size_t spaces) {
    if (spaces <= 16) {
        std::memcpy(to, kSixteenSpaces, 16);
    } else {
        std::memset(to, ' ', spaces);
    }
}

}  // namespace tolmex
