#pragma once

#include <cstddef>
#include <cstring>

namespace tolmex {

// The spaces a tab at `column` becomes where tab stops stand a power of two `every` apart (1: a
// tab is one space): a mask, not a division.
inline std::size_t tabSpacesToPowerOfTwo(std::size_t column, std::size_t every) { return every - (column & (every - 1)); }

// The spaces a tab at `column` (counted from the start of its read) becomes: one without TABS,
// else those up to the next multiple of `tabStop`.
inline std::size_t tabSpaces(std::size_t column, int tabStop) {
    if (tabStop == 0) return 1;
    const auto every = static_cast<std::size_t>(tabStop);
    // Tab stops are mostly 4 or 8.
    return (every & (every - 1)) == 0 ? tabSpacesToPowerOfTwo(column, every) : every - column % every;
}

inline constexpr char kSixteenSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// A tab's `spaces` stored at `to`. Most stops are near: sixteen spaces stored at once, the few
// past them overwritten by what follows.
inline void storeTabSpaces(char* to, std::size_t spaces) {
    if (spaces <= 16) {
        std::memcpy(to, kSixteenSpaces, 16);
    } else {
        std::memset(to, ' ', spaces);
    }
}

// Lines this long at most, with their tabs made spaces, are one read of the text reader each.
inline constexpr std::size_t kLongestTabLine = 200;

// Copies `in` to `out` (`room` bytes, at least `size`) with the tabs of its tab lines made the
// spaces the display would make of them: lines ended by 0A or 0D 0A that hold no other control
// byte and are at most kLongestTabLine long, tabs made spaces. Every other line is copied as it
// is, and so is a tab line once the room left would not hold it and the rest. Returns the bytes
// written.
std::size_t expandTabLines(const char* in, std::size_t size, char* out, std::size_t room, int tabStop);

// Whether `bytes` hold tabs enough to be worth making spaces beside the conversion: one in 128
// bytes, as their first 4 KiB show.
bool tabsWorthExpanding(const char* bytes, std::size_t size);

// Where text may be cut so that no line crosses the cut: after its last 0A; 0 where it has none.
std::size_t lastLineCut(const char* bytes, std::size_t size);

}  // namespace tolmex
