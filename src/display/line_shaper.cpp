#include "display/line_shaper.hpp"

#include <algorithm>
#include <cassert>

namespace tolmex {

namespace {
bool isSpace(char byte) { return byte == ' '; }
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

std::string_view joinLine(LineShaper& shaper, std::string_view line, bool clean) {
    assert(line.size() <= kMaxSourceLine && shaper.remainderSize <= kMaxRemainder);
    char* joined = shaper.joined;
    const std::size_t joint = shaper.remainderSize;
    std::size_t size = joint;
    if (clean) {
        if (joint > 0) line.remove_prefix(std::min(line.size(), line.find_first_not_of(' ')));
        if (!line.empty()) std::memcpy(joined + size, line.data(), line.size());
        size += line.size();
    } else {
        for (const char byte : line) {
            if (byte != '\x0C') joined[size++] = byte == '\t' ? ' ' : byte;
        }
        // Tabs turned into spaces at the joint are leading spaces too.
        if (joint > 0) {
            char* const end = joined + size;
            char* const kept = std::find_if_not(joined + joint, end, isSpace);
            std::copy(kept, end, joined + joint);
            size -= static_cast<std::size_t>(kept - (joined + joint));
        }
    }
    shaper.remainderSize = 0;
    return {joined, size};
}

}  // namespace tolmex
