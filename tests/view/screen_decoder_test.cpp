#include "view/screen_decoder.hpp"

#include <gtest/gtest.h>

#include "view/actions.hpp"

#include <string>
#include <vector>

namespace tolmex::view {
namespace {

using namespace std::string_literals;

// Every screen of `bytes`, fed in pieces of `piece` bytes.
std::vector<Screen> decode(const std::string& bytes, std::size_t piece = 1 << 20) {
    std::vector<Screen> screens;
    ScreenDecoder decoder([&screens](const Screen& screen) {
        screens.push_back(screen);
        return true;
    });
    for (std::size_t at = 0; at < bytes.size(); at += piece) decoder.feed(std::string_view(bytes).substr(at, piece));
    decoder.finish();
    return screens;
}

std::string rowText(const Screen& screen, int row) {
    std::string text;
    for (int column = 0; column < kColumns; ++column) text += static_cast<char>(screen.at(row, column).glyph);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

bool mentions(const std::vector<Problem>& problems, const std::string& part) {
    for (const Problem& problem : problems) {
        if (describe(problem).find(part) != std::string::npos) return true;
    }
    return false;
}

TEST(ScreenDecoder, ColoursCursorAndRepeat) {
    const std::vector<Screen> screens = decode(
        "\x0B\x0C" "ab\x16\x01\x1F" "c\x16\x01\x10\x8E" "d\x16\x02" "e\r\n"
        "\x19\x2A\x03" "\x19x\x00" "!\x16\x03" "^\x16\x08\x05\x0A" "@\x16\x05\x16\x05" "<\x16\x06" ">"
        "\x16\x08\x19\x01" "\x16\x01\x4F" "z\x16\x07"s);
    ASSERT_EQ(screens.size(), 1u);
    const Screen& s = screens[0];
    EXPECT_EQ(s.at(0, 0), (Cell{'a', 0x03}));
    EXPECT_EQ(s.at(0, 2), (Cell{'c', 0x1F}));
    EXPECT_EQ(s.at(0, 3), (Cell{'d', 0x0E}));  // 16 01 10 8E: the escaped attribute less 80h
    // 16 02 set the blink bit; 16 03 went up from row 1 to row 0, where "^" overwrote "e".
    EXPECT_EQ(s.at(0, 4), (Cell{'^', 0x8E}));
    EXPECT_EQ(rowText(s, 0), "abcd^");
    EXPECT_EQ(rowText(s, 1), "***!");  // 19 2A 03, then 19 78 00 repeats nothing
    EXPECT_EQ(s.at(4, 9).glyph, '@');   // 16 08 05 0A: row 5, column 10
    EXPECT_EQ(s.at(4, 8).glyph, '<');   // two left, print, one right
    EXPECT_EQ(s.at(4, 10).glyph, '>');
    // 16 08 19 01: row 25, column 1; then z in white on red and the rest of the row cleared in it.
    EXPECT_EQ(s.at(24, 0), (Cell{'z', 0x4F}));
    EXPECT_EQ(s.at(24, 79), (Cell{' ', 0x4F}));
    EXPECT_EQ(s.lines, 1);
    EXPECT_TRUE(s.problems.empty());
}

TEST(ScreenDecoder, WrapsInColumn80AndScrollsAtTheBottom) {
    std::string bytes = "\x0C";
    bytes.append(81, 'w');
    for (int line = 0; line < 25; ++line) bytes += "\r\nline " + std::to_string(line);
    const std::vector<Screen> screens = decode(bytes);
    ASSERT_EQ(screens.size(), 1u);
    // The two rows of wrapped text went off the top.
    EXPECT_EQ(rowText(screens[0], 0), "line 0");
    EXPECT_EQ(rowText(screens[0], 24), "line 24");
    EXPECT_EQ(screens[0].lines, 25);
    EXPECT_TRUE(mentions(screens[0].problems, "wider than 80 columns"));
}

// A line of exactly 80 columns wraps at once; its line end then leaves an empty row, which makes
// the page a row taller: a problem of its own. 79 columns, or 80 without a line end, are not.
TEST(ScreenDecoder, AFullRowFollowedByALineEndIsAProblem) {
    struct Case {
        std::string text;
        bool problem;
    };
    const Case cases[] = {
        {std::string(80, 'x') + "\r\nnext", true},
        {std::string(80, 'x') + "\nnext", true},
        {std::string(79, 'x') + "\r\nnext", false},
        {std::string(80, 'x') + "next", false},
        {std::string(81, 'x') + "\r\nnext", false},
        {"\x19" "x" "\x50" "\r\nnext", true},
        {"\x19 \x4F\r\n\x19 \x4F\x16\x03\r\n", false},
    };
    for (const Case& c : cases) {
        const std::vector<Screen> screens = decode("\x0C" + c.text);
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_EQ(mentions(screens[0].problems, "fills all 80 columns"), c.problem) << c.text.size();
    }
}

TEST(ScreenDecoder, HostGroupsShowNothingAndBecomeActions) {
    const std::string bytes =
        "\x0F" "Fmain.bbs\r\n\x0FOcalls.log\r\n\x0FP\r\n\x02\x0B\x0C" "text\r\n"
        "More [Y,n]? \x0FR|YN= \x0FUN\x0FQ\r\n\x0C" "next\r\nPress ENTER to continue...\x0FR| \r\n";
    const std::vector<Screen> screens = decode(bytes);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(shownActions(screens[0]),
              (std::vector<std::string>{"exit file main.bbs", "log file calls.log", "forced", "asks More [Y,n]"}));
    EXPECT_EQ(rowText(screens[0], 0), "text");
    EXPECT_EQ(rowText(screens[0], 1), "More [Y,n]?");
    EXPECT_EQ(screens[1].number, 2);
    EXPECT_EQ(shownActions(screens[1]), (std::vector<std::string>{"waits for ENTER"}));
    EXPECT_EQ(rowText(screens[1], 1), "Press ENTER to continue...");
    EXPECT_TRUE(screens[0].problems.empty());
    EXPECT_TRUE(screens[1].problems.empty());
}

TEST(ScreenDecoder, FeedingInPiecesChangesNothing) {
    const std::string bytes = "\x0C\x16\x01\x10\x9F" "abc\x19 \x4C\r\n\x0F" "Fx\r\n\x16\x08\x02\x03!\x0FR|YN= \x0FUN\x0FQ\r\n\x0C" "z";
    const std::vector<Screen> whole = decode(bytes);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
        const std::vector<Screen> pieces = decode(bytes, piece);
        ASSERT_EQ(pieces.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(pieces[i].cells, whole[i].cells);
            EXPECT_EQ(pieces[i].actions, whole[i].actions);
        }
    }
}

// Text and repeats are put a row's stretch at a time: the wrap, the rows and the offset of the
// byte that made a line wider than 80 columns are those of one cell at a time, in any pieces.
TEST(ScreenDecoder, LongRunsWrapAndAreReportedWhereTheyPassColumn80) {
    struct Case {
        const char* name;
        std::string bytes;
        long tooWideAt;  // -1: no such problem
        std::vector<std::string> rows;
    };
    // Joined by appending: GCC 12 warns wrongly of a "+" chain of temporaries.
    const auto join = [](std::initializer_list<std::string> parts) {
        std::string joined;
        for (const std::string& part : parts) joined += part;
        return joined;
    };
    const std::string clear = "\x0C";
    const Case cases[] = {
        {"text of 85 columns", join({clear, std::string(85, 'w')}), 81, {std::string(80, 'w'), "wwwww"}},
        {"text of 80 columns", join({clear, std::string(80, 'w')}), -1, {std::string(80, 'w'), ""}},
        {"a repeat past column 80", join({clear, std::string(70, 'a'), "\x19x\x14"}), 73,
         {join({std::string(70, 'a'), std::string(10, 'x')}), std::string(10, 'x')}},
        {"text after a repeat", "\x0C\x19-\x4F" "abc", 5, {join({std::string(79, '-'), "a"}), "bc"}},
        {"after a line end the count starts again", join({clear, std::string(60, 'a'), "\r\n", std::string(60, 'b')}), -1,
         {std::string(60, 'a'), std::string(60, 'b')}},
        {"a cursor move is no column printed", join({"\x0C\x16\x08\x01\x46", std::string(20, 'c')}), -1,
         {join({std::string(69, ' '), std::string(11, 'c')}), std::string(9, 'c')}},
        {"three rows of one line", join({clear, std::string(200, 'z')}), 81,
         {std::string(80, 'z'), std::string(80, 'z'), std::string(40, 'z')}},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{50}, std::size_t{1} << 20}) {
            const std::vector<Screen> screens = decode(c.bytes, piece);
            ASSERT_EQ(screens.size(), 1u) << c.name;
            long at = -1;
            for (const Problem& problem : screens[0].problems) {
                if (problem.kind == ProblemKind::LineTooWide) at = static_cast<long>(problem.offset);
            }
            EXPECT_EQ(at, c.tooWideAt) << c.name << ", pieces of " << piece;
            for (std::size_t row = 0; row < c.rows.size(); ++row) {
                EXPECT_EQ(rowText(screens[0], static_cast<int>(row)), c.rows[row]) << c.name << ", row " << row << ", pieces of " << piece;
            }
        }
    }
}

// Long runs take the colour in force, cell by cell, and leave the cells after them as they were.
TEST(ScreenDecoder, LongRunsTakeTheColourInForce) {
    std::string bytes = "\x0C\x16\x01\x1E";
    bytes.append(40, 'a');
    bytes += "\x19" "b" "\x30";
    const std::vector<Screen> screens = decode(bytes);
    ASSERT_EQ(screens.size(), 1u);
    for (int column = 0; column < kColumns; ++column) {
        EXPECT_EQ(screens[0].at(0, column), (Cell{static_cast<unsigned char>(column < 40 ? 'a' : 'b'), 0x1E})) << column;
        EXPECT_EQ(screens[0].at(1, column), column < 8 ? (Cell{'b', 0x1E}) : Cell{}) << column;
    }
}

TEST(ScreenDecoder, ReportsWhatNoRuleNamesAndNeverDropsIt) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string problem;
        Cell markerAt00;  // what row 0, column 0 holds
    };
    const Case cases[] = {
        {"unknown control byte", "\x0C\x07", "control byte 07", {0x07, kMarkerAttribute}},
        {"unknown host group", "\x0C\x0FZ", "unknown host command 0F 5A", {0x0F, kMarkerAttribute}},
        {"0F U without N", "\x0C\x0FUx", "unknown host command 0F 55", {0x0F, kMarkerAttribute}},
        {"unknown AVATAR code", "\x0C\x16\x09", "unknown AVATAR code 16 09", {0x16, kMarkerAttribute}},
        {"truncated AVATAR code", "\x0C\x16\x01", "cut short", {' ', kClearAttribute}},
        {"repeat without count", "\x0C\x19\x41", "cut short", {' ', kClearAttribute}},
        {"cursor outside", "\x0C\x16\x08\x63\x00" "x"s, "outside the screen", {' ', kClearAttribute}},
        {"fill counting 0A", "\x0C\x19 \x0A", "fill code counts 0A", {' ', kClearAttribute}},
        {"fill counting 1A", "\x0C\x19 \x1A", "fill code counts 1A", {' ', kClearAttribute}},
    };
    for (const Case& c : cases) {
        const std::vector<Screen> screens = decode(c.bytes);
        ASSERT_EQ(screens.size(), 1u) << c.name;
        EXPECT_TRUE(mentions(screens[0].problems, c.problem)) << c.name;
        EXPECT_EQ(screens[0].at(0, 0), c.markerAt00) << c.name;
    }
    // The cursor was clamped into the screen: x printed on the last row, first column.
    EXPECT_EQ(decode("\x0C\x16\x08\x63\x00" "x"s)[0].at(24, 0).glyph, 'x');
}

TEST(ScreenDecoder, FlagsAScreenTallerThan24RowsBeforeItsPrompt) {
    std::string page = "\x0C";
    for (int line = 0; line < 24; ++line) page += "x\r\n";
    const std::vector<Screen> tall = decode(page + "More [Y,n]? \x0FR|YN= \x0FUN\x0FQ\r\n");
    EXPECT_TRUE(mentions(tall[0].problems, "taller than 24 rows"));
    const std::vector<Screen> fits = decode(page.substr(0, page.size() - 3) + "More [Y,n]? \x0FR|YN= \x0FUN\x0FQ\r\n");
    EXPECT_TRUE(fits[0].problems.empty());
}

TEST(ScreenDecoder, StopsWhenTheHandlerSaysSo) {
    int seen = 0;
    ScreenDecoder decoder([&seen](const Screen&) { return ++seen < 2; });
    EXPECT_TRUE(decoder.feed("\x0C" "a\x0C" "b"));
    EXPECT_FALSE(decoder.feed("\x0C" "c\x0C" "d"));
    decoder.finish();
    EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace tolmex::view
