#include "textio/tab_lines.hpp"

#include <gtest/gtest.h>

#include <memory>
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

// Each line of `out` is the line of `table` expanded or as it is, in order.
void expectEachLineExpandedOrAsItIs(const std::string& table, std::size_t lineSize, const std::string& out, int tabStop,
                                    std::size_t room) {
    std::size_t inAt = 0, outAt = 0;
    while (inAt < table.size()) {
        const std::string raw = table.substr(inAt, lineSize), made = expanded(raw, tabStop);
        if (out.compare(outAt, made.size(), made) == 0) {
            outAt += made.size();
        } else {
            ASSERT_EQ(out.substr(outAt, raw.size()), raw) << room << " at " << inAt;
            outAt += raw.size();
        }
        inAt += raw.size();
    }
    EXPECT_EQ(outAt, out.size()) << room;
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
        expectEachLineExpandedOrAsItIs(table, 15, out, 8, room);
    }
    const std::string some = expanded(table, 8, table.size() + 300);
    EXPECT_GT(some.size(), table.size());
    EXPECT_LT(some.size(), whole.size());
    EXPECT_EQ(expanded(table, 8, table.size()), table);
}

// Lines that grow the most, in a source long enough to be taken 64 bytes at a time, never
// overrun any room they are given, and fill what they may of it.
TEST(TabLines, GrowthAtItsMostStaysWithinTheRoom) {
    struct Case {
        std::string line;
        int tabStop;
    };
    const Case cases[] = {{std::string(12, '\t') + "\n", 16}, {"\t\t\r\n", 79}, {"x\t\t\t\n", 8}};
    for (const Case& c : cases) {
        std::string table;
        while (table.size() < 24 * 1024) table += c.line;
        const std::string whole = expanded(table, c.tabStop, table.size() * 80);
        ASSERT_GT(whole.size(), table.size() * 3);
        for (std::size_t room = table.size(); room <= whole.size(); room += 4999) {
            // Exactly `room` bytes, so that a store past them is a fault the sanitizers see.
            std::unique_ptr<char[]> out(new char[room]);
            const std::size_t size = expandTabLines(table.data(), table.size(), out.get(), room, c.tabStop);
            ASSERT_LE(size, room);
            expectEachLineExpandedOrAsItIs(table, c.line.size(), std::string(out.get(), size), c.tabStop, room);
            EXPECT_GE(size + 10000, std::min(room, whole.size())) << "room " << room << " mostly used";
        }
    }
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
