#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "display/fill.hpp"

namespace tolmex {

// A joined line longer than this is cut down, piece by piece, before the usual single cut,
// so that the remainder (and memory) stays bounded whatever the source holds.
inline constexpr std::size_t kMaxJoinedLine = 255;

// What carries over from one source line to the next: the remainder of a wrapped line (never
// starting with a space, empty when none is pending) and the room to build a joined line in.
struct LineShaper {
    std::string remainder;
    std::string joined;
};

// A line longer than 79 cut at the last space at or before its 80th character (or hard after
// 79 characters when there is none); `rest` is what follows, without its leading spaces.
struct Cut {
    std::string_view line;
    std::string_view rest;
};

Cut cutLine(std::string_view line);

// Appends `line` to `out` with every form feed removed and every tab turned into one space.
void appendCleaned(std::string_view line, std::string& out);

// Joins `line` to the pending remainder (dropping the line's leading spaces) and cleans it;
// returns the text still to be wrapped, held in `shaper.joined`.
std::string_view joinLine(LineShaper& shaper, std::string_view line);

// Shapes one source line (without its line feed) and hands each resulting output line to
// `emit`, in order: one line, or more when a very long joined line had to be cut down.
template <typename Emit>
void shapeLine(LineShaper& shaper, std::string_view line, Emit&& emit) {
    const bool clean = std::memchr(line.data(), '\t', line.size()) == nullptr &&
                       std::memchr(line.data(), '\x0C', line.size()) == nullptr;
    if (clean && shaper.remainder.empty() && line.size() <= kScreenWidth) {
        emit(line);
        return;
    }
    std::string_view text = joinLine(shaper, line);
    while (text.size() > kMaxJoinedLine) {
        const Cut cut = cutLine(text);
        if (cut.rest.empty()) {
            text = cut.line;
            break;
        }
        emit(cut.line);
        text = cut.rest;
    }
    if (text.size() > kScreenWidth) {
        const Cut cut = cutLine(text);
        shaper.remainder.assign(cut.rest);
        text = cut.line;
    }
    emit(text);
}

// At the end of the source: writes out the pending remainder as further lines.
template <typename Emit>
void flushRemainder(LineShaper& shaper, Emit&& emit) {
    while (!shaper.remainder.empty()) {
        shaper.joined.swap(shaper.remainder);
        shaper.remainder.clear();
        std::string_view text = shaper.joined;
        if (text.size() > kScreenWidth) {
            const Cut cut = cutLine(text);
            shaper.remainder.assign(cut.rest);
            text = cut.line;
        }
        emit(text);
    }
}

}  // namespace tolmex
