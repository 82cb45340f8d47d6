#include "view/cp437.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
    screen.actions = {HostAction{HostActionKind::ExitFile, "<menu>&"}};
    const std::string html = htmlScreen(screen);
    EXPECT_NE(html.find("<i class=a07>&lt;</i>"), std::string::npos);  // "<" is 3C, in a cell of attribute 07
    EXPECT_EQ(html.find("<i class=a07><</i>"), std::string::npos);
    EXPECT_NE(html.find("exit file &lt;menu&gt;&amp;"), std::string::npos);
    std::size_t cells = 0;
    for (std::size_t at = html.find("<i class="); at != std::string::npos; at = html.find("<i class=", at + 1)) ++cells;
    EXPECT_EQ(cells, static_cast<std::size_t>(kColumns * kRows));

    const std::string ansi = ansiScreen(screen);
    std::size_t rows = 0;
    for (std::size_t at = ansi.find("\x1b[0m\n"); at != std::string::npos; at = ansi.find("\x1b[0m\n", at + 1)) ++rows;
    EXPECT_EQ(rows, static_cast<std::size_t>(kRows));
    EXPECT_EQ(ansi.find('\r'), std::string::npos);  // one kind of line end, for files as for terminals
    EXPECT_NE(ansi.find("\x1b[0;38;2;255;255;255;48;2;0;0;170;5m"), std::string::npos);  // 9F: white on blue, blinking
    EXPECT_EQ(ruledLine(screen).rfind("── screen 7 · exit file <menu>& ─", 0), 0u);

    // Plain text: every glyph, no escape, one LF per row.
    const std::string plain = plainScreen(screen);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    EXPECT_EQ(static_cast<std::size_t>(std::count(plain.begin(), plain.end(), '\n')), static_cast<std::size_t>(kRows));
    EXPECT_NE(plain.find("☺☻♥"), std::string::npos);
}

// A caller's session draws the rows asked for over the whole terminal, with no line end after
// the last (25 rows fit 25), and leaves the cursor where the prompt waits.
TEST(Renderers, SessionScreensFitTheTerminalAndWaitAtThePrompt) {
    Screen screen;
    screen.promptRow = 22;
    screen.promptColumn = 12;
    const std::string whole = sessionScreen(screen, 0, kRows);
    EXPECT_EQ(static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n')), static_cast<std::size_t>(kRows - 1));
    EXPECT_NE(whole.find("\x1b[23;13H\x1b[?25h"), std::string::npos);
    const std::string lower = sessionScreen(screen, 2, 23);
    EXPECT_EQ(static_cast<std::size_t>(std::count(lower.begin(), lower.end(), '\n')), 22u);
    EXPECT_NE(lower.find("\x1b[21;13H"), std::string::npos);
    const std::string upper = sessionScreen(screen, 0, 20);
    EXPECT_EQ(upper.find("13H"), std::string::npos);
}

}  // namespace
}  // namespace tolmex::view
