#include "display/line_shaper.hpp"

#include <algorithm>
#include <cassert>

#include "textio/control_bytes.hpp"

namespace tolmex {

namespace {
// The first 80 characters, where a cut looks for its space, as blocks of 16.
constexpr std::size_t kWidthBlocks = 5;

// Form feeds removed; each tab one space, or the spaces up to the next tab stop, counted from
// the start of the read with its form feeds removed. Returns the cleaned size.
std::size_t cleanInto(char* out, std::string_view line, int tabStop) {
    std::size_t size = 0;
    for (const char byte : line) {
        if (byte == '\x0C') continue;
        if (byte != '\t') {
            out[size++] = byte;
        } else if (tabStop == 0) {
            out[size++] = ' ';
        } else {
            const std::size_t stop = static_cast<std::size_t>(tabStop);
            const std::size_t spaces = stop - size % stop;
            std::memset(out + size, ' ', spaces);
            size += spaces;
        }
    }
    return size;
}
}  // namespace

Cut cutLine(std::string_view line) {
    static_assert(16 * kWidthBlocks == kTextWidth + 1);
    const char* data = line.data();
    const std::size_t space = findLast(data, kWidthBlocks, ' ');
    const std::size_t lineEnd = space < kTextWidth + 1 ? space : kTextWidth;
    std::size_t restStart = lineEnd;
    while (restStart < line.size() && data[restStart] == ' ') ++restStart;
    return {{data, lineEnd}, {data + restStart, line.size() - restStart}};
}

namespace {
// Joins a line that holds tabs or form feeds: cleaned first, then its leading spaces (tabs
// included) dropped at the joint.
[[gnu::noinline]] std::string_view joinUncleanLine(LineShaper& shaper, std::size_t joint, std::string_view line, bool asRead) {
    char* const text = shaper.joined + joint;
    std::size_t size = cleanInto(text, line, shaper.rules.tabStop);
    if (joint > 0 && !asRead) {
        const auto leading = static_cast<std::size_t>(std::find_if_not(text, text + size, [](char byte) { return byte == ' '; }) - text);
        size -= leading;
        if (shaper.rules.reflow && size > 0 && shaper.joined[joint - 1] != ' ') {
            std::memmove(text + 1, text + leading, size);
            text[0] = ' ';
            ++size;
        } else if (leading > 0) {
            std::memmove(text, text + leading, size);
        }
    }
    return {shaper.joined, joint + size};
}
}  // namespace

std::string_view joinLine(LineShaper& shaper, std::string_view line, bool clean, bool continued) {
    assert(line.size() <= kMaxSourceLine && shaper.remainderSize <= kMaxRemainder);
    std::size_t joint = shaper.remainderSize;
    shaper.remainderSize = 0;
    const bool asRead = continued && shaper.rules.reflow;
    if (!clean) return joinUncleanLine(shaper, joint, line, asRead);
    char* const joined = shaper.joined;
    if (joint > 0 && !asRead) {
        line.remove_prefix(std::min(line.size(), line.find_first_not_of(' ')));
        if (shaper.rules.reflow && !line.empty() && joined[joint - 1] != ' ') joined[joint++] = ' ';
    }
    if (!line.empty()) std::memcpy(joined + joint, line.data(), line.size());
    return {joined, joint + line.size()};
}

}  // namespace tolmex
