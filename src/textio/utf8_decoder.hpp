#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolmex {

// What a conversion to the PC character set met on its way.
struct CharsetCounts {
    std::uint64_t notInPcSet = 0;  // characters written as '?'
    std::uint64_t notUtf8 = 0;     // bytes kept as they are

    CharsetCounts& operator+=(const CharsetCounts& other) {
        notInPcSet += other.notInPcSet;
        notUtf8 += other.notUtf8;
        return *this;
    }
};

struct DecodeStep {
    std::size_t consumed = 0;  // input bytes used; a sequence cut off at the end is left for later
    std::size_t produced = 0;  // PC bytes written, never more than consumed
    bool endOfData = false;    // a 1A was met: it is the last byte written
};

// The length of the sequence a lead byte starts, or 0 when it starts none.
std::size_t utf8SequenceLength(unsigned char lead);
// Whether `byte` may stand at `position` (1 to 3) of a sequence led by `lead`: a continuation
// byte, narrowed after E0, ED, F0 and F4 so that overlong forms, surrogates and values past
// U+10FFFF are refused.
bool utf8FitsAfter(unsigned char lead, std::size_t position, unsigned char byte);

// Decodes UTF-8 into the PC character set: ASCII as itself, characters with a glyph at 80-FF as
// that byte, everyday punctuation the set lacks as ASCII stand-ins, anything else as '?'. A byte
// that starts no valid sequence is kept as it is. Unless `final`, a sequence cut off at the end
// of `in` is not consumed, so the caller can join it to what follows.
DecodeStep decodeUtf8(const char* in, std::size_t size, char* out, bool final, CharsetCounts& counts);

// A whole text (the blurb) decoded the same way.
std::string decodeUtf8Text(std::string_view text, CharsetCounts& counts);

}  // namespace tolmex
