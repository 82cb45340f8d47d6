#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "display/fill.hpp"
#include "textio/text_reader.hpp"

namespace tolmex {

// A joined line longer than this is cut down, piece by piece, before the usual single cut,
// so that the remainder (and memory) stays bounded whatever the source holds.
inline constexpr std::size_t kMaxJoinedLine = 255;
// A single cut of a line of at most kMaxJoinedLine leaves at most this much behind.
inline constexpr std::size_t kMaxRemainder = kMaxJoinedLine - 1;
// A source line is at most one read.
inline constexpr std::size_t kMaxSourceLine = DosTextReader::kMaxRead;

// What carries over from one source line to the next: the remainder of a wrapped line (never
// starting with a space, empty when none is pending), kept at the front of the room in which
// the next line is joined to it.
struct LineShaper {
    char joined[kMaxRemainder + kMaxSourceLine];
    std::size_t remainderSize = 0;
};

// A line longer than 79 cut at the last space at or before its 80th character (or hard after
// 79 characters when there is none); `rest` is what follows, without its leading spaces.
struct Cut {
    std::string_view line;
    std::string_view rest;
};

Cut cutLine(std::string_view line);

// Joins `line` (at most 254 bytes) to the pending remainder, dropping the line's leading
// spaces, and cleans it (form feeds removed, tabs made spaces) unless it is known to hold
// neither; returns the text to wrap, held in `shaper.joined`.
std::string_view joinLine(LineShaper& shaper, std::string_view line, bool clean);

// Emits `text`, cut once if it is wider than 79; what follows the cut becomes the remainder.
template <typename Emit>
void emitWrapped(LineShaper& shaper, std::string_view text, Emit& emit) {
    if (text.size() <= kTextWidth) {
        emit(text);
        return;
    }
    const Cut cut = cutLine(text);
    emit(cut.line);
    std::memmove(shaper.joined, cut.rest.data(), cut.rest.size());
    shaper.remainderSize = cut.rest.size();
}

// Joins, cleans and wraps a line that needs more than to be passed on (see shapeLine).
template <typename Emit>
void shapeJoinedLine(LineShaper& shaper, std::string_view line, bool clean, Emit& emit) {
    std::string_view text = joinLine(shaper, line, clean);
    while (text.size() > kMaxJoinedLine) {
        const Cut cut = cutLine(text);
        if (cut.rest.empty()) {
            text = cut.line;
            break;
        }
        emit(cut.line);
        text = cut.rest;
    }
    emitWrapped(shaper, text, emit);
}

// Shapes one source line (without its line feed) and hands each resulting output line to
// `emit`, in order: one line, or more when a very long joined line had to be cut down.
// `clean` promises that the line holds no tab or form feed, as the reader knows; a line not
// so promised is cleaned, which changes nothing where there is nothing to clean.
// Most lines need nothing and are passed on as they are.
template <typename Emit>
inline void shapeLine(LineShaper& shaper, std::string_view line, bool clean, Emit& emit) {
    if (clean && shaper.remainderSize == 0 && line.size() <= kTextWidth) {
        emit(line);
    } else {
        shapeJoinedLine(shaper, line, clean, emit);
    }
}

// At the end of the source: writes out the pending remainder as further lines.
template <typename Emit>
void flushRemainder(LineShaper& shaper, Emit& emit) {
    while (shaper.remainderSize > 0) {
        const std::string_view text(shaper.joined, shaper.remainderSize);
        shaper.remainderSize = 0;
        emitWrapped(shaper, text, emit);
    }
}

}  // namespace tolmex
