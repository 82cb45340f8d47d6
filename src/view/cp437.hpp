#pragma once

#include <array>
#include <string_view>

namespace tolmex::view {

// The glyph a PC screen shows for a CP437 byte, in UTF-8 (01-1F as their glyphs, 00 as a blank).
std::string_view glyphUtf8(unsigned char byte);

// The same as four bytes to copy whole, of which the first `size` count: for writing a row of
// cells without a call or a check for each.
struct GlyphBytes {
    char bytes[3];
    unsigned char size;
};
const std::array<GlyphBytes, 256>& glyphBytes();

}  // namespace tolmex::view
