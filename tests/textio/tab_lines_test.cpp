#include "textio/tab_lines.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.hpp"

namespace tolmex {
namespace {

using test::hex;

std::string expanded(const std::string& in, int tabStop, std::size_t room = 4096) {
    std::string out(room, '\0');
    out.resize(expandTabLines(in.data(), in.size(), out.data(), out.size(), tabStop));
    return out;
}

// Tab lines have their tabs made the spaces the display would make; every other line stays as
// it is, to be cleaned by the display.
TEST(TabLines, ExpandsOnlyLinesWithNoOtherControlByte) {
    const std::string row = "a\tbc\tdefghijk\tl\n";
    const std::string wide = std::string(195, 'x') + "\t\tx\n";  // 201 wide once expanded with TABS 4, 209 with TABS 8
    struct Case {
        const char* name;
        std::string in;
        int tabStop;
        std::string out;
    };
    const Case cases[] = {
        {"stops 8 apart", row, 8, "a       bc      defghijk        l\n"},
        {"stops 3 apart", row, 3, "a  bc defghijk l\n"},
        {"without TABS a tab is a space", row, 0, "a bc defghijk l\n"},
        {"a stop 79 apart", "\tx\n", 79, std::string(79, ' ') + "x\n"},
        {"a tab alone, and 0D 0A kept", "\t\r\n", 4, "    \r\n"},
        {"tabs past 16 bytes", std::string(37, 'y') + "\tz\n", 8, std::string(37, 'y') + "   z\n"},
        {"a tab far along", std::string(130, 'y') + "\tz\n", 16, std::string(130, 'y') + std::string(14, ' ') + "z\n"},
        {"lines without tabs as they are", "plain\n\nmore\r\n", 8, "plain\n\nmore\r\n"},
        {"a form feed: as it is", "a\tb\x0C\n", 8, "a\tb\x0C\n"},
        {"a 00: as it is", std::string("a\tb\0c\n", 6), 8, std::string("a\tb\0c\n", 6)},
        {"a 0D within: as it is", "a\tb\rc\n", 8, "a\tb\rc\n"},
        {"a 1A: as it is", "a\tb\x1A\n", 8, "a\tb\x1A\n"},
        {"a code: as it is", "\x01" "a\tb\n", 8, "\x01" "a\tb\n"},
        {"wider than 200 once expanded: as it is", wide, 8, wide},
        {"no line end: as it is", "a\tb", 8, "a\tb"},
        {"each line on its own", "\tA\n" + wide + "b\tB\n", 4, "    A\n" + wide + "b   B\n"},
        {"bytes from 80 up count as columns", "\xC3\xA9\tx\n", 4, "\xC3\xA9  x\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(expanded(c.in, c.tabStop)), hex(c.out)) << c.name;
}

// Where the room would not hold a tab line with the rest as it is, the line stays as it is.
TEST(TabLines, LeavesLinesAsTheyAreWhereRoomRunsShort) {
    std::string table;
    for (int i = 0; i < 40; ++i) table += "cell\tcell\tcell\n";
    const std::string whole = expanded(table, 8, 8192);
    for (const std::size_t room : {table.size(), table.size() + 300, table.size() + 600}) {
        const std::string out = expanded(table, 8, room);
        EXPECT_LE(out.size(), room);
        EXPECT_GE(out.size(), table.size());
        // Some lines expanded, the rest as they are: each line one or the other, in order.
        std::size_t inAt = 0, outAt = 0;
        while (inAt < table.size()) {
            const std::string raw = table.substr(inAt, 15), made = expanded(raw, 8);
            if (out.compare(outAt, made.size(), made) == 0) {
                outAt += made.size();
            } else {
                ASSERT_EQ(out.substr(outAt, raw.size()), raw) << room << " at " << inAt;
                outAt += raw.size();
            }
            inAt += raw.size();
        }
        EXPECT_EQ(outAt, out.size());
    }
    const std::string some = expanded(table, 8, table.size() + 300);
    EXPECT_GT(some.size(), table.size());
    EXPECT_LT(some.size(), whole.size());
    EXPECT_EQ(expanded(table, 8, table.size()), table);
}

TEST(TabLines, WorthExpandingAndWhereToCut) {
    std::string table, prose;
    while (table.size() < 8000) {
        table += "cell\tcell\tcell\n";
        prose += "\tAn indented paragraph of plain words, a tab at its start and then no more of them for "
                 "a while, as prose has it: the rest of the paragraph goes on in the usual way, line\n"
                 "after line of words without any tab among them, as a sysop's bulletin would be written.\n";
    }
    EXPECT_TRUE(tabsWorthExpanding(table.data(), table.size()));
    EXPECT_FALSE(tabsWorthExpanding(prose.data(), prose.size()));
    EXPECT_FALSE(tabsWorthExpanding("", 0));
    EXPECT_EQ(lastLineCut("ab\ncd\nef", 8), 6u);
    EXPECT_EQ(lastLineCut("ab\n", 3), 3u);
    EXPECT_EQ(lastLineCut("abc", 3), 0u);
}

}  // namespace
}  // namespace tolmex
