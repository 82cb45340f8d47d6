#pragma once

#include <string_view>

namespace tolmex::view {

// The glyph a PC screen shows for a CP437 byte, in UTF-8 (01-1F as their glyphs, 00 as a blank).
std::string_view glyphUtf8(unsigned char byte);

}  // namespace tolmex::view
