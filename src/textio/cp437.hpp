#pragma once

namespace tolmex {

// The PC character set (code page 437) as a screen shows it: the one table both programs use.

// The character a PC screen shows for a byte: 01-1F and 7F as their glyphs, 00 as a space.
char32_t cp437Glyph(unsigned char byte);

}  // namespace tolmex
