#include "view/cp437.hpp"

#include <array>
#include <string>

#include "textio/cp437.hpp"

namespace tolmex::view {

namespace {
std::string utf8(char32_t code) {
    std::string bytes;
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes += static_cast<char>(0xE0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
    return bytes;
}

std::array<std::string, 256> buildGlyphs() {
    std::array<std::string, 256> glyphs;
    for (int byte = 0; byte < 256; ++byte) glyphs[static_cast<std::size_t>(byte)] = utf8(cp437Glyph(static_cast<unsigned char>(byte)));
    return glyphs;
}
}  // namespace

std::string_view glyphUtf8(unsigned char byte) {
    static const std::array<std::string, 256> glyphs = buildGlyphs();
    return glyphs[byte];
}

}  // namespace tolmex::view
