#include "view/ansi_render.hpp"

#include <array>
#include <cstdio>
#include <cstring>

#include "view/cp437.hpp"
#include "view/palette.hpp"

namespace tolmex::view {

namespace {
// The terminal's code for each attribute, made once: the cells are written without formatting.
const std::array<std::string, 256>& sgrCodes() {
    static const std::array<std::string, 256> codes = [] {
        std::array<std::string, 256> made;
        for (int attribute = 0; attribute < 256; ++attribute) {
            const std::uint32_t fore = foregroundOf(static_cast<unsigned char>(attribute));
            const std::uint32_t back = backgroundOf(static_cast<unsigned char>(attribute));
            char code[64];
            std::snprintf(code, sizeof code, "\x1b[0;38;2;%u;%u;%u;48;2;%u;%u;%u%sm", fore >> 16, (fore >> 8) & 0xFF,
                          fore & 0xFF, back >> 16, (back >> 8) & 0xFF, back & 0xFF, (attribute & kBlinkBit) != 0 ? ";5" : "");
            made[static_cast<std::size_t>(attribute)] = code;
        }
        return made;
    }();
    return codes;
}

// The glyphs of cells from `first` up to `end` of a row, into `put`; returns where they end.
char* putGlyphs(char* put, const Screen& screen, int row, int first, int end) {
    const std::array<GlyphBytes, 256>& glyphs = glyphBytes();
    for (int column = first; column < end; ++column) {
        const GlyphBytes& glyph = glyphs[screen.at(row, column).glyph];
        std::memcpy(put, &glyph, sizeof glyph);
        put += glyph.size;
    }
    return put;
}

void appendRow(std::string& out, const Screen& screen, int row) {
    const std::array<std::string, 256>& codes = sgrCodes();
    char glyphs[kColumns * sizeof(GlyphBytes)];
    int column = 0;
    while (column < kColumns) {
        const unsigned char attribute = screen.at(row, column).attribute;
        int end = column + 1;
        while (end < kColumns && screen.at(row, end).attribute == attribute) ++end;
        out += codes[attribute];
        out.append(glyphs, static_cast<std::size_t>(putGlyphs(glyphs, screen, row, column, end) - glyphs));
        column = end;
    }
    out += "\x1b[0m";
}
}  // namespace

std::string ansiScreen(const Screen& screen) {
    std::string out = "\x1b[?7l";
    for (int row = 0; row < kRows; ++row) {
        appendRow(out, screen, row);
        out += '\n';
    }
    out += "\x1b[?7h";
    return out;
}

std::string sessionScreen(const Screen& screen, int first, int count) {
    std::string out = "\x1b[?25l\x1b[H\x1b[2J\x1b[?7l";
    for (int row = first; row < first + count; ++row) {
        if (row > first) out += "\r\n";
        appendRow(out, screen, row);
    }
    out += "\x1b[?7h";
    if (screen.promptRow >= first && screen.promptRow < first + count) {
        out += "\x1b[" + std::to_string(screen.promptRow - first + 1) + ";" + std::to_string(screen.promptColumn + 1) + "H";
    }
    return out + "\x1b[?25h";
}

std::string plainScreen(const Screen& screen) {
    std::string out;
    out.reserve(kRows * (kColumns + 1));
    char line[kColumns * sizeof(GlyphBytes)];
    for (int row = 0; row < kRows; ++row) {
        const char* end = putGlyphs(line, screen, row, 0, kColumns);
        while (end > line && end[-1] == ' ') --end;
        out.append(line, static_cast<std::size_t>(end - line));
        out += '\n';
    }
    return out;
}

std::string ruledLine(const Screen& screen) {
    std::string label = "── screen " + std::to_string(screen.number);
    std::size_t width = 10 + std::to_string(screen.number).size();
    for (const HostAction& action : screen.actions) {
        const std::string said = describe(action);
        label += " · " + said;
        width += 3 + said.size();
    }
    label += ' ';
    for (++width; width < 80; ++width) label += "─";
    return label + "\n";
}

}  // namespace tolmex::view
