#pragma once

#include <optional>

namespace tolmex {

// The PC character set (code page 437) as a screen shows it: the one table both programs use.

// The character a PC screen shows for a byte: 01-1F and 7F as their glyphs, 00 as a space.
char32_t cp437Glyph(unsigned char byte);

// The byte at 80-FF whose glyph is `character`, if there is one.
std::optional<unsigned char> cp437HighByte(char32_t character);

}  // namespace tolmex
