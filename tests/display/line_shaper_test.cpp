/*
 * Feeds lines through LineShaper and compares the emitted rows with expected text: cleaning,
 * cutting to 79 columns and joining leftovers to the next line. A shaper keeps state between
 * calls: shape may hold back a remainder that goes in front of the next line, and flush writes out
 * what is left, so it comes last. Rows arrive through an emit callback that copies them into
 * strings. The final test adds tab stops, reflow and reads that continue a source line.
 */
#include "display/line_shaper.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace tolmex {
namespace {

// The cast matters where char is signed: a byte such as 0xE9 would be negative, compare below 0x20
// and pass for a control byte.
bool hasControlByte(const std::string& line) {
    return std::any_of(line.begin(), line.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x20; });
}

// Output lines for a run of source lines, with the end-of-source remainder written out. With
// `trustClean`, lines without control bytes are handed over as clean, as the reader does.
std::vector<std::string> shapeAll(const std::vector<std::string>& lines, bool trustClean = false) {
    LineShaper shaper;
    std::vector<std::string> out;
    auto emit = [&out](std::string_view line) { out.emplace_back(line); };
    // One shaper serves the whole run, so a remainder reaches the next line. The two false
    // arguments make each string a source line of its own.
    for (const std::string& line : lines) shaper.shape(line, trustClean && !hasControlByte(line), false, false, emit);
    shaper.flush(emit);
    return out;
}

// The length is count * (word length + 1) - 1; a count of 0 gives an empty string.
std::string words(std::size_t count, const std::string& word) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += (i > 0 ? " " : "") + word;
    return text;
}

TEST(ShapeLine, CleansJoinsAndWraps) {
    const std::string s79(79, 'a');
    const std::string ninety = std::string(60, 'b') + " " + std::string(29, 'c');
    struct Case {
        const char* name;
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    // A cut at a space drops that space; a hard cut keeps 79 characters and drops nothing. A
    // leading space counts as a place to cut: one space before 100 n's gives an empty row, then 79
    // and 21.
    const Case cases[] = {
        {"tab to one space, form feed removed", {"x\ty\x0Cz"}, {"x yz"}},
        {"line of form feeds becomes empty", {"\x0C\x0C"}, {""}},
        {"79 kept whole", {s79}, {s79}},
        {"79 then trailing spaces", {s79 + "   "}, {s79}},
        {"80th character a space", {s79 + " rest"}, {s79, "rest"}},
        {"cut at last space at or before the 80th",
         {ninety},
         {std::string(60, 'b'), std::string(29, 'c')}},
        {"no space among the first 80: hard cut", {std::string(100, 'd')}, {std::string(79, 'd'), std::string(21, 'd')}},
        {"space at 80th, others before", {std::string(70, 'e') + " " + std::string(8, 'f') + " gh"},
         {std::string(70, 'e') + " " + std::string(8, 'f'), "gh"}},
        {"remainder joined without a space", {std::string(79, 'g') + " end.", "   Next"}, {std::string(79, 'g'), "end.Next"}},
        {"remainder keeps its trailing space", {std::string(79, 'g') + " end. ", "Next"}, {std::string(79, 'g'), "end. Next"}},
        {"tabs at the joint are leading spaces", {std::string(79, 'g') + " end.", "\t\tNext"}, {std::string(79, 'g'), "end.Next"}},
        {"empty line takes the remainder", {std::string(79, 'g') + " end.", ""}, {std::string(79, 'g'), "end."}},
        {"line of spaces after a remainder", {std::string(79, 'g') + " end.", "    "}, {std::string(79, 'g'), "end."}},
        {"remainder cut once per line", {std::string(79, 'h') + " " + std::string(100, 'i'), "j"},
         {std::string(79, 'h'), std::string(79, 'i'), std::string(21, 'i') + "j"}},
        {"long last line written out", {std::string(79, 'k') + " " + std::string(79, 'l') + " m"},
         {std::string(79, 'k'), std::string(79, 'l'), "m"}},
        {"leading space line cut at 0", {std::string(" ") + std::string(100, 'n')}, {"", std::string(79, 'n'), std::string(21, 'n')}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shapeAll(c.in), c.out) << c.name;
        // Lines with a tab or form feed still go in as not clean here, because shapeAll checks
        // each one.
        EXPECT_EQ(shapeAll(c.in, true), c.out) << c.name << ", clean lines";
    }
}

TEST(ShapeLine, WrapsProseAtMost79Wide) {
    // 16 words take 16 * 4 + 15 = 79 characters, so the 80th is the space the cut drops.
    const std::vector<std::string> out = shapeAll({words(20, "word")});  // 99 characters
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], words(16, "word"));  // 79 characters
    EXPECT_EQ(out[1], words(4, "word"));
}

// Long lines in a row: the joined line is cut down below 256 bytes, nothing is lost, and the
// remainder never grows.
TEST(ShapeLine, BoundsTheRemainderAndLosesNothing) {
    LineShaper shaper;
    const std::string line = words(42, "abcde");  // 251 characters, as long as a read gets
    std::string written;
    std::size_t longest = 0;
    auto emit = [&](std::string_view out) {
        EXPECT_LE(out.size(), 79u);
        // The space stands for the row break and is dropped again before the comparison.
        written += std::string(out) + " ";
    };
    const int lines = 2000;
    for (int i = 0; i < lines; ++i) {
        shaper.shape(line, true, false, false, emit);
        // Measured before flush. Growth of one byte a line would pass the 254 limit well within
        // 2000 lines.
        longest = std::max(longest, shaper.remainder().size());
    }
    shaper.flush(emit);
    EXPECT_LE(longest, 254u);
    std::string expected;
    for (int i = 0; i < lines; ++i) expected += line;
    // Cuts drop spaces and joints add none, so only the other characters are compared; a lost,
    // repeated or reordered one can still show.
    std::string compact;
    for (const char c : written) {
        if (c != ' ') compact += c;
    }
    std::string expectedCompact;
    for (const char c : expected) {
        if (c != ' ') expectedCompact += c;
    }
    EXPECT_EQ(compact, expectedCompact);
}

TEST(ShapeLine, JoinedLineOver255IsCutIntoLinesOfItsOwn) {
    // A 254-character remainder joined to 200 more characters: 454 bytes, cut down first.
    const std::string first = std::string(79, 'a') + " " + std::string(254, 'b');
    const std::vector<std::string> out = shapeAll({first.substr(0, 254), first.substr(254), std::string(200, 'c')});
    std::vector<std::string> expected{std::string(79, 'a')};
    // The remainder "b"*174 is joined to the second read's 80 b's, then to the 200 c's.
    const std::string rest = std::string(254, 'b') + std::string(200, 'c');
    // With no space in rest, each cut is a hard one: 454 characters make five full rows and one of
    // 59. The fourth row holds the last 17 b's and 62 c's.
    for (std::size_t at = 0; at < rest.size(); at += 79) expected.push_back(rest.substr(at, 79));
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace tolmex

namespace tolmex {
namespace {

struct RuledCase {
    const char* name;
    ShapingRules rules;
    // Each read, and whether it goes on with the source line of the read before.
    std::vector<std::pair<std::string, bool>> in;
    std::vector<std::string> out;
};

TEST(ShapeLine, TabStopsAndReflowedJoints) {
    const std::string g79(79, 'g');
    // With stops at every 4 columns, "ab" is padded from 2 to 4, "c" ends at 5 and its two tabs
    // lead to 8 and 12. Under reflow the flag on the second read decides the joint: a new source
    // line gets a space ("over to"), a continued read does not ("abcd").
    const RuledCase cases[] = {
        {"TABS 4 counts from the start of the read", {4, false}, {{"ab\tc\t\td", false}}, {"ab  c       d"}},
        {"TABS after form feeds are removed", {4, false}, {{"\x0C\x0C" "a\tb", false}}, {"a   b"}},
        {"TABS at a joint are leading spaces", {4, false}, {{g79 + " end.", false}, {"\tNext", false}}, {g79, "end.Next"}},
        {"REFLOW puts one space at the joint", {0, true}, {{g79 + " over", false}, {"to", false}}, {g79, "over to"}},
        {"REFLOW adds none after a trailing space", {0, true}, {{g79 + " end. ", false}, {"Next", false}}, {g79, "end. Next"}},
        {"REFLOW joins a continued read as it is", {0, true}, {{g79 + " w051", false}, {" w052", true}}, {g79, "w051 w052"}},
        {"REFLOW joins a continued read without adding a space", {0, true}, {{g79 + " ab", false}, {"cd", true}}, {g79, "abcd"}},
        {"REFLOW: a line of form feeds leaves nothing to join", {0, true}, {{g79 + " end.", false}, {"\x0C", false}}, {g79, "end."}},
    };
    for (const RuledCase& c : cases) {
        LineShaper shaper(c.rules);
        std::vector<std::string> out;
        auto emit = [&out](std::string_view line) { out.emplace_back(line); };
        for (std::size_t i = 0; i < c.in.size(); ++i) {
            // shape must know whether the source line goes on in the next read, hence the look
            // ahead; the last read gets false.
            const bool goesOn = i + 1 < c.in.size() && c.in[i + 1].second;
            shaper.shape(c.in[i].first, false, c.in[i].second, goesOn, emit);
        }
        shaper.flush(emit);
        EXPECT_EQ(out, c.out) << c.name;
    }
}

}  // namespace
}  // namespace tolmex
