#include "display/line_shaper.hpp"

#include <algorithm>
#include <cassert>

namespace tolmex {

namespace {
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
    const char* data = line.data();
    std::size_t space = kTextWidth;
    while (data[space] != ' ' && space > 0) --space;
    const std::size_t lineEnd = data[space] == ' ' ? space : kTextWidth;
    std::size_t restStart = lineEnd;
    while (restStart < line.size() && data[restStart] == ' ') ++restStart;
    return {line.substr(0, lineEnd), line.substr(restStart)};
}

std::string_view joinLine(LineShaper& shaper, std::string_view line, bool clean, bool continued) {
    assert(line.size() <= kMaxSourceLine && shaper.remainderSize <= kMaxRemainder);
    const std::size_t joint = shaper.remainderSize;
    char* const text = shaper.joined + joint;
    std::size_t size = line.size();
    if (clean) {
        if (size > 0) std::memcpy(text, line.data(), size);
    } else {
        size = cleanInto(text, line, shaper.rules.tabStop);
    }
    if (joint > 0 && !(shaper.rules.reflow && continued)) {
        // Tabs turned into spaces at the joint are leading spaces too.
        const std::size_t leading = static_cast<std::size_t>(std::find_if_not(text, text + size, [](char byte) { return byte == ' '; }) - text);
        size -= leading;
        std::memmove(text, text + leading, size);
        if (shaper.rules.reflow && size > 0 && shaper.joined[joint - 1] != ' ') {
            std::memmove(text + 1, text, size);
            text[0] = ' ';
            ++size;
        }
    }
    shaper.remainderSize = 0;
    return {shaper.joined, joint + size};
}

}  // namespace tolmex
