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
    std::size_t consumed = 0;  // input bytes used; what is left waits for more input
    std::size_t produced = 0;  // PC bytes written
    bool endOfData = false;    // a 1A was met: it is the last byte written
};

// The length of the sequence a lead byte starts, or 0 when it starts none.
inline std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether `byte` may stand at `position` (1 to 3) of a sequence led by `lead`: a continuation
// byte, narrowed after E0, ED, F0 and F4 so that overlong forms, surrogates and values past
// U+10FFFF are refused.
inline bool utf8FitsAfter(unsigned char lead, std::size_t position, unsigned char byte) {
    unsigned char low = 0x80, high = 0xBF;
    if (position == 1) {
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    return byte >= low && byte <= high;
}


// What ties one character to the next, carried from one call's input to the next.
struct Utf8State {
    bool lastWasQuestion = false;  // the last character written was a '?'
    bool joinNext = false;         // a zero-width joiner followed it
    bool flagOpen = false;         // a regional indicator was written as '?', its pair still to come
};

// At most this many PC bytes stand for one character.
inline constexpr std::size_t kMostBytesPerCharacter = 4;

// Decodes UTF-8 into the PC character set. Each character, in this order of preference: ASCII as
// itself; its PC byte (or, for everyday punctuation the set lacks, an ASCII stand-in); a
// combining mark joined to the character before it where the two compose into one with a PC
// byte, else dropped; a letter as its base letter without accents, or as a near one (l for l
// with stroke, oe for oe ligature); a symbol as its ASCII spelling ((c), EUR, ->); else '?',
// once for what a reader sees as one character (variation selectors, skin tones, tags and the
// keycap mark dropped, a zero-width joiner's next character and a regional indicator's pair
// taken into the same '?'). A byte that starts no valid sequence is kept as it is.
// Output stops before a character when fewer than kMostBytesPerCharacter bytes of `room`
// remain. Unless the input ends here (`final`), the last character and any marks after it are
// left for later with a sequence cut off at the end, so that marks still to come can join it;
// they are taken after all when nothing else would be.
DecodeStep decodeUtf8(const char* in, std::size_t size, char* out, std::size_t room, bool final, Utf8State& state,
                      CharsetCounts& counts);

// A whole text (the blurb) decoded the same way.
std::string decodeUtf8Text(std::string_view text, CharsetCounts& counts);

}  // namespace tolmex
