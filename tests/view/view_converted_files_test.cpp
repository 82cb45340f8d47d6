// Display files written by the converter, decoded and shown by the viewer as a caller sees them.
#include <gtest/gtest.h>

#include <poll.h>
#include <termios.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "support/png.hpp"
#include "support/viewed_files.hpp"
#include "platform/terminal.hpp"
#include "version.hpp"
#include "view/actions.hpp"
#include "view/screen_decoder.hpp"
#include "view/view_run.hpp"

namespace tolmex::view {
namespace {

using namespace view::test;
namespace test = ::tolmex::test;

TEST(ViewConvertedFiles, PagesArePaintedAndPromptsSitBelowThem) {
    TempDir dir;
    const std::vector<Screen> screens = screensOf(convert(dir, kColours, numbered(22)));
    ASSERT_EQ(screens.size(), 2u);
    const Screen& first = screens[0];
    for (int row = 0; row < 21; ++row) {
        EXPECT_EQ(rowText(first, row, 0, 8).substr(0, 5), "line ") << row;
        EXPECT_EQ(cellsWithAttribute(first, row, kWhiteOnBlue), 79) << row;  // a painted line is 79 blue cells
        EXPECT_EQ(first.at(row, 79).attribute, kClearAttribute) << row;
    }
    EXPECT_EQ(cellsWithAttribute(first, 21, kWhiteOnBlue), 79);  // the page end's painted line
    EXPECT_EQ(rowText(first, 22, 0, 12), "More [Y,n]? ");
    EXPECT_EQ(first.at(22, 0).attribute, kYellow);
    EXPECT_EQ(first.at(22, 12).attribute, kWhiteOnBlue);
    EXPECT_EQ(shownActions(first), (std::vector<std::string>{"asks More [Y,n]"}));
    EXPECT_TRUE(first.problems.empty());

    const Screen& last = screens[1];
    EXPECT_EQ(rowText(last, 0, 0, 7), "line 22");
    EXPECT_EQ(rowText(last, 2, 0, 26), "Press ENTER to continue...");
    EXPECT_EQ(last.at(2, 0).attribute, kYellow);
    EXPECT_EQ(shownActions(last), (std::vector<std::string>{"waits for ENTER"}));
}

// Every pipe and @X code, one a line after white on blue, read back: the colour the code names
// (a foreground keeps the background, a background keeps the foreground, blink as named), the
// whole painted line in it, the code taking no column; 97 lines a page at PAGELENGTH 100.
TEST(ViewConvertedFiles, ColourCodesShowTheColoursTheyName) {
    TempDir dir;
    std::string source;
    std::vector<unsigned char> expected;
    unsigned char attribute = kWhiteOnBlue;
    for (int code = 0; code < 32; ++code) {
        source.append(code < 10 ? "|0" : "|").append(std::to_string(code)).append("x\n");
        if (code < 16) attribute = static_cast<unsigned char>((attribute & 0xF0) | code);
        if (code >= 16) attribute = static_cast<unsigned char>((attribute & 0x0F) | ((code % 8) << 4) | (code >= 24 ? kBlinkBit : 0));
        expected.push_back(attribute);
    }
    const char* const hex = "0123456789ABCDEF";
    for (int code = 0; code < 256; ++code) {
        source.append("@X").append(1, hex[code >> 4]).append(1, hex[code & 15]).append("x\n");
        expected.push_back(static_cast<unsigned char>((code & 0x7F) | (code >= 0x80 ? kBlinkBit : 0)));
    }
    const std::vector<Screen> screens =
        screensOf(convert(dir, kColours + "COLORCODES PIPE\nCOLORCODES AT\nPAGELENGTH 100\n", source), 101);
    ASSERT_EQ(screens.size(), 3u);
    for (std::size_t line = 0; line < expected.size(); ++line) {
        const Screen& screen = screens[line / 97];
        const int row = static_cast<int>(line % 97);
        EXPECT_EQ(screen.at(row, 0), (Cell{'x', expected[line]})) << "line " << line;
        int painted = 0;
        for (int column = 0; column < 79; ++column) painted += screen.at(row, column).attribute == expected[line];
        EXPECT_EQ(painted, 79) << "line " << line;
    }
    for (const Screen& screen : screens) EXPECT_TRUE(screen.problems.empty()) << screen.number;
}

// The colour a code leaves stands on the next page too, after the prompt in its own colour.
TEST(ViewConvertedFiles, TheColourInForceGoesOnAfterAPrompt) {
    TempDir dir;
    const std::vector<Screen> screens = screensOf(convert(dir, kColours + "COLORCODES PIPE\n", "|11" + numbered(22)));
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].at(20, 0), (Cell{'l', 0x1B}));
    EXPECT_EQ(screens[0].at(22, 0).attribute, kYellow);
    EXPECT_EQ(screens[1].at(0, 0), (Cell{'l', 0x1B}));
}

// PAGELENGTH n fills a caller's screen of n rows as 24 fill the default one: the prompt on its
// second row from the bottom (the last stays for the cursor), seen so with a screen of n rows;
// one of the default 24 finds a longer page too tall.
TEST(ViewConvertedFiles, PagesFillTheCallersRows) {
    for (const int rows : {10, 24, 50}) {
        for (const bool blurb : {false, true}) {
            TempDir dir;
            const std::string body = kColours + "PAGELENGTH " + std::to_string(rows) + "\n" + (blurb ? "BLURBTEXT Hi\nBLURBREPEAT\n" : "");
            const fs::path file = convert(dir, body, numbered(150));
            const std::vector<Screen> screens = screensOf(file, rows + 1);
            ASSERT_GE(screens.size(), 2u) << rows;
            const int lines = rows - 3 - (blurb ? 1 : 0);
            EXPECT_EQ(screens[0].promptRow, rows - 2) << rows << (blurb ? " with a blurb" : "");
            EXPECT_EQ(rowText(screens[1], blurb ? 1 : 0, 0, 12), "line " + std::to_string(lines + 1) + std::string(lines + 1 < 10 ? 6 : lines + 1 < 100 ? 5 : 4, ' '))
                << rows;
            for (const Screen& screen : screens) EXPECT_TRUE(screen.problems.empty()) << rows << " screen " << screen.number;
            const std::vector<Screen> onDefault = screensOf(file);
            EXPECT_EQ(onDefault[0].problems.empty(), rows <= 24) << rows;
        }
    }
}

TEST(ViewConvertedFiles, TheBlurbIsCentredInThePromptColour) {
    TempDir dir;
    const std::vector<Screen> screens = screensOf(convert(dir, kColours + "BLURBTEXT Hi\nEXITFILE MENU\nFORCE\n", "x\n"));
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(rowText(screens[0], 0, 36, 6), "  Hi  ");
    EXPECT_EQ(screens[0].at(0, 38), (Cell{'H', kYellow}));
    EXPECT_EQ(rowText(screens[0], 1, 0, 2), "x ");
    EXPECT_EQ(shownActions(screens[0]), (std::vector<std::string>{"exit file MENU", "forced", "waits for ENTER"}));
}

// Converted with CHARSET UTF-8 and shown by the viewer, the characters of the PC set come back.
TEST(ViewConvertedFiles, Utf8SourceComesBackThroughTheViewer) {
    TempDir dir;
    const std::vector<std::string> lines{"Café crème, naïve façade: ß µ ± ½ °", "╔══════╗", "║ Menu ║", "╚══════╝",
                                         "░▒▓█ ├─┼─┤ ¿¡ «» £¥ ÄÖÜ αΓπΣσ"};
    std::string source;
    for (const std::string& line : lines) source += line + "\n";
    const fs::path file = convert(dir, "NOCOLOR\nCHARSET UTF-8\n", source);
    const test::RunResult run = test::runProgram(viewer(), dir.path(), {"--all", file.string()});
    ASSERT_EQ(run.status, 0);
    static const std::regex escape("\x1b\\[[0-9;?]*[A-Za-z]");
    const std::string shown = std::regex_replace(run.output, escape, "");
    for (const std::string& line : lines) EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
}

// A caller's text with the host's commands and terminal codes in it: with NOCODES the display
// file carries none of them, without it they become real commands.
TEST(ViewConvertedFiles, NoCodesLeavesNoHostCommandInTheText) {
    const std::string hostile = "Hello\n\x0F" "FEVIL\n\x16\x01\x1F" "blue\x19 \x50\x02\x07\x1B[2J\x7F bye\n";
    TempDir dir;
    const fs::path unsafe = convert(dir, "NOCOLOR\n", hostile);
    const test::RunResult shownUnsafe = test::runProgram(viewer(), dir.path(), {"--all", unsafe.string()});
    EXPECT_NE(shownUnsafe.output.find("exit file EVIL"), std::string::npos);

    const fs::path safe = convert(dir, "NOCOLOR\nNOCODES\n", hostile);
    const std::vector<Screen> screens = screensOf(safe);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(shownActions(screens[0]), (std::vector<std::string>{"waits for ENTER"}));
    EXPECT_EQ(rowText(screens[0], 1, 0, 5), "FEVIL");
    EXPECT_EQ(rowText(screens[0], 2, 0, 14), "blue P[2J bye ");
    const test::RunResult checked = test::runProgram(viewer(), dir.path(), {"--check", safe.string()});
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("no problems"), std::string::npos) << checked.output;
}

// A source of exactly one page ends with a More prompt that clears the screen: the caller is
// left with an empty screen, and every view says so.
TEST(ViewConvertedFiles, TheEmptyScreenAfterTheLastPromptIsShown) {
    TempDir dir;
    const fs::path file = convert(dir, kColours, numbered(21));
    const std::vector<Screen> screens = screensOf(file);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(screens[1].emptyAfterLastPrompt);
    EXPECT_FALSE(screens[0].emptyAfterLastPrompt);
    const test::RunResult check = test::runProgram(viewer(), dir.path(), {"--check", file.string()});
    EXPECT_NE(check.output.find("screen 2: 0 lines (empty, after the last prompt)\n"), std::string::npos) << check.output;
    EXPECT_EQ(check.status, 0);
    const test::RunResult all = test::runProgram(viewer(), dir.path(), {"--all", "--plain", file.string()});
    EXPECT_NE(all.output.find("── screen 2 · empty, after the last prompt ─"), std::string::npos);
    ASSERT_EQ(test::runProgram(viewer(), dir.path(), {"--html", "page.html", file.string()}).status, 0);
    EXPECT_NE(readFile(dir / "page.html").find("<li>empty, after the last prompt</li>"), std::string::npos);
    // A file that ends after a partly filled page has no such screen.
    EXPECT_EQ(screensOf(convert(dir, kColours, numbered(3))).size(), 1u);
}

}  // namespace
}  // namespace tolmex::view
