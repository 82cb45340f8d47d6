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

// Copies `count` bytes 32 at a time, at least 32: both sides have room for the last step.
inline void copyCell(char* to, const char* from, std::size_t count) {
    std::memcpy(to, from, 32);
    // Most cells between stops are short.
    if (count > 32) [[unlikely]] {
        for (std::size_t done = 32; done < count; done += 32) std::memcpy(to + done, from + done, 32);
    }
}

// A block's lines grow at most this much: each of its bytes a tab of 79 spaces.
constexpr std::size_t kBlockGrowth = 64 * kWidestTab + kLineRoom;

// How many blocks may go before the source's end and the room are looked at again: each takes
// at most 65 bytes of the source (a 0D 0A across its end), and each line it ends takes from the
// room beyond the rest what the line grew: at most `tabGrowth` for each tab of the blocks, and
// once what the line in hand grew before them (it is at most kLongestTabLine long).
std::size_t blocksBeforeLook(const char* at, const char* end, const char* line, const char* lineOut, const char* roomEnd,
                             std::size_t tabGrowth) {
    if (end - at < 96) return 0;
    const auto source = static_cast<std::size_t>(end - at - 96) / 65 + 1;
    const auto roomLeft = static_cast<std::size_t>(roomEnd - lineOut);
    const std::size_t needed = kBlockGrowth + static_cast<std::size_t>(end - line);
    if (roomLeft < needed) return 0;
    const std::size_t spare = roomLeft - needed;
    const std::size_t room = spare < kLongestTabLine ? 1 : (spare - kLongestTabLine) / (64 * tabGrowth) + 1;
    return std::min(source, room);
}

// Sixty-four bytes at a time, whatever lines they hold, their control bytes found at once (a
// cell's copy may read 32 bytes past its stop), while the room holds any block's lines and all
// that follows as it is; `line` and `lineOut` are left where the line in hand starts in each.
// The bytes from `from` up to the next stop are copied at that stop, whichever block it is in.
// `kSmallStops`: tab stops a power of two up to 16 apart, `stopMask` their mask.
template <bool kSmallStops>
void expandBlocks(const char*& line, char*& lineOut, const char* end, const char* roomEnd, int tabStop, std::size_t stopMask) {
    const char* at = line;
    const char* from = line;
    char* to = lineOut;
    constexpr std::size_t kTabGrowth = kSmallStops ? 15 : kWidestTab - 1;
    std::size_t blocks = 0;
    for (;;) {
        if (blocks == 0 && (blocks = blocksBeforeLook(at, end, line, lineOut, roomEnd, kTabGrowth)) == 0) break;
        --blocks;
        std::uint64_t stops = 0;
        for (unsigned block = 0; block < 4; ++block) stops |= std::uint64_t{controlMask16(at + 16 * block)} << (16 * block);
        bool failed = false;
        bool crossed = false;
        for (; stops != 0; stops &= stops - 1) {
            const char* const stopAt = at + static_cast<unsigned>(std::countr_zero(stops));
            const auto cell = static_cast<std::size_t>(stopAt - from);
            copyCell(to, from, cell);
            to += cell;
            from = stopAt + 1;
            if (*stopAt == '\t') {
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
            const std::size_t ending = *stopAt == '\n' ? 1 : *stopAt == '\r' && stopAt[1] == '\n' ? 2 : 0;
            if (ending == 0 || static_cast<std::size_t>(to - lineOut) > kLongestTabLine) {
                failed = true;
                break;
            }
            std::memcpy(to, stopAt, 2);
            to += ending;
            from = stopAt + ending;
            line = from;
            lineOut = to;
            if (ending == 2) {
                // Its 0A may be the next block's first byte: the blocks go on after it.
                if (from > at + 64) {
                    crossed = true;
                    break;
                }
                stops &= stops - 1;
            }
        }
        if (failed) {
            // The line as it is, from its start; the blocks go on after it.
            to = lineOut;
            at = copyLine(line, end, to);
            from = line = at;
            lineOut = to;
            blocks = 0;
            continue;
        }
        at = crossed ? from : at + 64;
        // A line past the longest with no control byte yet is not one to expand.
        if (static_cast<std::size_t>(to - lineOut) + static_cast<std::size_t>(at - from) > kLongestTabLine) {
            to = lineOut;
            at = copyLine(line, end, to);
            from = line = at;
            lineOut = to;
            blocks = 0;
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
