#include "view/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

#include "view/ansi_render.hpp"
#include "view/html_render.hpp"

namespace tolmex::view {
namespace {

TEST(Cp437, ShowsTheGlyphsOfAPcScreen) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    };
    const Case cases[] = {{0x00, " "},   {0x01, "☺"}, {0x02, "☻"}, {0x0F, "☼"}, {0x19, "↓"}, {0x1F, "▼"},
                          {0x20, " "},   {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"},
                          {0xB0, "░"},   {0xB3, "│"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"},
                          {0xF9, "∙"},   {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"}};
    for (const Case& c : cases) EXPECT_EQ(glyphUtf8(c.byte), c.utf8) << static_cast<int>(c.byte);
    std::set<std::string_view> distinct;
    for (int byte = 0; byte < 256; ++byte) distinct.insert(glyphUtf8(static_cast<unsigned char>(byte)));
    EXPECT_EQ(distinct.size(), 255u);  // 00 and 20 are both a blank
}

// Every glyph and attribute renders; markup characters are escaped on the page.
TEST(Renderers, EveryCellRendersAndThePageStaysWellFormed) {
    Screen screen;
    screen.number = 7;
    for (int i = 0; i < kColumns * kRows; ++i) {
        screen.cells[static_cast<std::size_t>(i)] = Cell{static_cast<unsigned char>(i % 256), static_cast<unsigned char>(i / 8 % 256)};
    }
    screen.actions = {"exit file <menu>&"};
    const std::string html = htmlScreen(screen);
    EXPECT_NE(html.find("<i class=a07>&lt;</i>"), std::string::npos);  // "<" is 3C, in a cell of attribute 07
    EXPECT_EQ(html.find("<i class=a07><</i>"), std::string::npos);
    EXPECT_NE(html.find("exit file &lt;menu&gt;&amp;"), std::string::npos);
    std::size_t cells = 0;
    for (std::size_t at = html.find("<i class="); at != std::string::npos; at = html.find("<i class=", at + 1)) ++cells;
    EXPECT_EQ(cells, static_cast<std::size_t>(kColumns * kRows));

    const std::string ansi = ansiScreen(screen);
    std::size_t rows = 0;
    for (std::size_t at = ansi.find("\x1b[0m\r\n"); at != std::string::npos; at = ansi.find("\x1b[0m\r\n", at + 1)) ++rows;
    EXPECT_EQ(rows, static_cast<std::size_t>(kRows));
    EXPECT_NE(ansi.find("\x1b[0;38;2;255;255;255;48;2;0;0;170;5m"), std::string::npos);  // 9F: white on blue, blinking
    EXPECT_EQ(ruledLine(screen).rfind("── screen 7 · exit file <menu>& ─", 0), 0u);
}

}  // namespace
}  // namespace tolmex::view
