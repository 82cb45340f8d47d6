#include "view/ansi_render.hpp"

#include <cstdio>

#include "view/cp437.hpp"
#include "view/palette.hpp"

namespace tolmex::view {

namespace {
std::string sgrFor(unsigned char attribute) {
    const std::uint32_t fore = foregroundOf(attribute);
    const std::uint32_t back = backgroundOf(attribute);
    char code[64];
    std::snprintf(code, sizeof code, "\x1b[0;38;2;%u;%u;%u;48;2;%u;%u;%u%sm", fore >> 16, (fore >> 8) & 0xFF, fore & 0xFF,
                  back >> 16, (back >> 8) & 0xFF, back & 0xFF, (attribute & kBlinkBit) != 0 ? ";5" : "");
    return code;
}

void appendRow(std::string& out, const Screen& screen, int row) {
    int current = -1;
    for (int column = 0; column < kColumns; ++column) {
        const Cell& cell = screen.at(row, column);
        if (cell.attribute != current) {
            out += sgrFor(cell.attribute);
            current = cell.attribute;
        }
        out += glyphUtf8(cell.glyph);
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
    for (int row = 0; row < kRows; ++row) {
        std::string line;
        for (int column = 0; column < kColumns; ++column) line += glyphUtf8(screen.at(row, column).glyph);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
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
