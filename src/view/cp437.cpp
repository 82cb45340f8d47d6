/*
 * Turns CP437 bytes into UTF-8 through a table of 256 entries, built on first use from the code
 * points textio gives and only read afterwards. Both public functions read that one table, so a
 * returned view stays valid while the program runs.
 */
#include "view/cp437.hpp"

#include <array>
#include <string>

#include "textio/cp437.hpp"

namespace tolmex::view {

namespace {
// Stops at the three-byte form, so the code must lie below 0x10000: 0x2588 becomes E2 96 88.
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
}  // namespace

const std::array<GlyphBytes, 256>& glyphBytes() {
    static const std::array<GlyphBytes, 256> table = [] {
        std::array<GlyphBytes, 256> made{};
        for (int byte = 0; byte < 256; ++byte) {
            const std::string glyph = utf8(cp437Glyph(static_cast<unsigned char>(byte)));
            GlyphBytes& entry = made[static_cast<std::size_t>(byte)];
            // Copies no terminating zero, so the size set next is the only mark of where a glyph
            // ends.
            glyph.copy(entry.bytes, sizeof entry.bytes);
            entry.size = static_cast<unsigned char>(glyph.size());
        }
        return made;
    }();
    return table;
}

std::string_view glyphUtf8(unsigned char byte) {
    const GlyphBytes& entry = glyphBytes()[byte];
    return {entry.bytes, entry.size};
}

}  // namespace tolmex::view
