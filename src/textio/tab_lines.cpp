#include "textio/tab_lines.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/control_bytes.hpp"

namespace tolmex {

namespace {
// Writes the tab line at `line` to `to`, its tabs made spaces, and moves `to` past it; returns
// where the next line starts, or nullptr where the line holds another control byte, grows past
// kLongestTabLine or has no end before `end`. Sixteen bytes a step, each step stored whole: `to`
// has kLongestTabLine + 32 bytes of room.
const char* expandLine(const char* line, const char* end, char*& to, int tabStop) {
    char* const out = to;
    const char* at = line;
    std::size_t column = 0;
    for (;;) {
        const auto left = static_cast<std::size_t>(end - at);
        std::uint32_t stops = 0;
        if (left >= 16) {
            stops = controlMask16(at);
            std::memcpy(out + column, at, 16);
        } else {
            // The piece ends within the step: its end stops it too.
            stops = controlMaskPortable(at, left) | (0xFFFFu << left);
            std::memcpy(out + column, at, left);
        }
        if (stops == 0) {
            column += 16;
            at += 16;
            if (column > kLongestTabLine) return nullptr;
            continue;
        }
        const auto step = static_cast<std::size_t>(std::countr_zero(stops));
        if (step >= left) return nullptr;
        column += step;
        at += step;
        if (*at == '\t') {
            const std::size_t spaces = tabSpaces(column, tabStop);
            if (column + spaces > kLongestTabLine) return nullptr;
            storeTabSpaces(out + column, spaces);
            column += spaces;
            ++at;
            continue;
        }
        if (column > kLongestTabLine) return nullptr;
        const std::size_t ending = *at == '\n' ? 1 : *at == '\r' && left > step + 1 && at[1] == '\n' ? 2 : 0;
        if (ending == 0) return nullptr;
        std::memcpy(out + column, at, ending);
        to = out + column + ending;
        return at + ending;
    }
}

// Room for the longest tab line and its blocks, and for all that follows as it is.
constexpr std::size_t kLineRoom = kLongestTabLine + 96;
// The widest a tab may be (TABS 79).
constexpr std::size_t kWidestTab = 79;

// The line at `line` copied as it is; returns where the next one starts.
const char* copyLine(const char* line, const char* end, char*& to) {
    const char* const lineFeed = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    const auto length = static_cast<std::size_t>((lineFeed != nullptr ? lineFeed + 1 : end) - line);
    std::memcpy(to, line, length);
    to += length;
    return line + length;
}

// Sixty-four bytes at a time, whatever lines they hold, their control bytes found at once (a
// cell's copy may read 32 bytes past them), while the room holds any block's lines and all that
// follows as it is; `line` and `lineOut` are left where the line in hand starts in each.
// `kSmallStops`: tab stops a power of two up to 16 apart, `stopMask` their mask.
template <bool kSmallStops>
void expandBlocks(const char*& line, char*& lineOut, const char* end, const char* roomEnd, int tabStop, std::size_t stopMask) {
    const char* at = line;
    char* to = lineOut;
    // A block's lines grow at most this much: each of its bytes a tab of 79 spaces.
    constexpr std::size_t kBlockGrowth = 64 * kWidestTab + kLineRoom;
    while (end - at >= 96 && static_cast<std::size_t>(roomEnd - lineOut) >= kBlockGrowth + static_cast<std::size_t>(end - line)) {
        std::uint64_t stops = 0;
        for (unsigned block = 0; block < 4; ++block) stops |= std::uint64_t{controlMask16(at + 16 * block)} << (16 * block);
        std::size_t cell = 0;
        bool failed = false;
        for (; stops != 0; stops &= stops - 1) {
            const auto next = static_cast<std::size_t>(std::countr_zero(stops));
            std::memcpy(to, at + cell, 32);
            if (next - cell > 32) std::memcpy(to + 32, at + cell + 32, 32);
            to += next - cell;
            cell = next + 1;
            const char stop = at[next];
            if (stop == '\t') {
                const auto column = static_cast<std::size_t>(to - lineOut);
                if (kSmallStops) {
                    // At most 16 spaces a tab, 1,024 a block: the line's width is checked at its
                    // end and the block's.
                    std::memcpy(to, kSixteenSpaces, 16);
                    to += stopMask + 1 - (column & stopMask);
                    continue;
                }
                const std::size_t spaces = tabSpaces(column, tabStop);
                if (column + spaces > kLongestTabLine) {
                    failed = true;
                    break;
                }
                std::memset(to, ' ', spaces);
                to += spaces;
                continue;
            }
            // A line's end: 0A, or 0D 0A (its 0A taken with it).
            const std::size_t ending = stop == '\n' ? 1 : stop == '\r' && at[next + 1] == '\n' ? 2 : 0;
            if (ending == 0 || static_cast<std::size_t>(to - lineOut) > kLongestTabLine) {
                failed = true;
                break;
            }
            std::memcpy(to, at + next, 2);
            to += ending;
            cell = next + ending;
            line = at + cell;
            lineOut = to;
            if (ending == 2) {
                // Its 0A may be the next block's first byte: the blocks go on after it.
                if (cell > 64) break;
                stops &= stops - 1;
            }
        }
        if (cell > 64) {
            at = line;
            continue;
        }
        if (failed) {
            // The line as it is, from its start; the blocks go on after it.
            to = lineOut;
            at = copyLine(line, end, to);
            line = at;
            lineOut = to;
            continue;
        }
        std::memcpy(to, at + cell, 32);
        if (64 - cell > 32) std::memcpy(to + 32, at + cell + 32, 32);
        to += 64 - cell;
        at += 64;
        // A line past the longest with no control byte yet is not one to expand.
        if (static_cast<std::size_t>(to - lineOut) > kLongestTabLine) {
            to = lineOut;
            at = copyLine(line, end, to);
            line = at;
            lineOut = to;
        }
    }
}
}  // namespace

std::size_t expandTabLines(const char* in, std::size_t size, char* out, std::size_t room, int tabStop) {
    const char* const end = in + size;
    const auto every = static_cast<std::size_t>(tabStop);
    const std::size_t stopMask = tabStop > 0 && (every & (every - 1)) == 0 ? every - 1 : 0;
    const bool smallStops = tabStop == 0 || (stopMask + 1 == every && every <= 16);
    const char* line = in;
    char* to = out;
    if (smallStops) {
        expandBlocks<true>(line, to, end, out + room, tabStop, stopMask);
    } else {
        expandBlocks<false>(line, to, end, out + room, tabStop, stopMask);
    }
    // The rest, from the start of the line in hand, a line at a time.
    const char* at = line;
    while (at < end) {
        if (static_cast<std::size_t>(to - out) + kLineRoom + static_cast<std::size_t>(end - at) <= room) {
            if (const char* const next = expandLine(at, end, to, tabStop)) {
                at = next;
                continue;
            }
        }
        at = copyLine(at, end, to);
    }
    return static_cast<std::size_t>(to - out);
}

bool tabsWorthExpanding(const char* bytes, std::size_t size) {
    const std::size_t looked = std::min<std::size_t>(size, 4096);
    const auto tabs = static_cast<std::size_t>(std::count(bytes, bytes + looked, '\t'));
    return tabs > 0 && tabs * 128 >= looked;
}

std::size_t lastLineCut(const char* bytes, std::size_t size) {
    for (std::size_t at = size; at > 0; --at) {
        if (bytes[at - 1] == '\n') return at;
    }
    return 0;
}

}  // namespace tolmex
