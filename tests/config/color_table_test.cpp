/*
 * Checks the colour table, the lookups by name and the manual page against one another. An
 * attribute is a number from 0 to 127 with the foreground in its low four bits and the background
 * above them, and it is the index into the table. The tests go from number to name, from name back
 * to number, from the table to the manual's text, and from a wrong name to its suggestions.
 */
#include "config/color_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <set>
#include <vector>

#include "support/files.hpp"

namespace tolmex {
namespace {


TEST(ColorTable, Has121DistinctNamesWithNoneWhereForegroundEqualsBackground) {
    std::set<std::string> names;
    for (int attribute = 0; attribute < 128; ++attribute) {
        const std::string& name = colorTable()[static_cast<std::size_t>(attribute)];
        // 17 splits into foreground 1 and background 1, so its name must be empty. Without the
        // lower bound of 16, attribute 0 would count as such a pair too, though it has a name.
        const bool same = attribute >= 16 && (attribute & 15) == (attribute >> 4);
        EXPECT_EQ(name.empty(), same) << attribute;
        if (!name.empty()) names.insert(name);
    }
    // Seven pairs are equal (17, 34, 51 and so on up to 119), and 128 - 7 = 121. The set drops
    // repeats, so a name used twice would lower the count.
    EXPECT_EQ(names.size(), 121u);
    EXPECT_EQ(colorTable()[31], "WHITE_ON_BLUE");
    EXPECT_EQ(colorTable()[25], "LIGHTBLUE_ON_BLUE");
    EXPECT_EQ(colorTable()[78], "YELLOW_ON_RED");
    EXPECT_EQ(colorTable()[127], "WHITE_ON_GRAY");
    EXPECT_EQ(colorTable()[8], "DARKGRAY");
}

TEST(ColorTable, ResolvesNamesInAnyCaseAndRefusesTheRest) {
    struct Case {
        std::string_view name;
        int attribute;  // -1: refused
    };
    const Case cases[] = {{"WHITE_ON_BLUE", 31}, {"lightcyan_on_blue", 27}, {"Yellow", 14}, {"BLUE", 1},
                          {"GRAY_ON_BROWN", 103}, {"BLACK", -1},            {"black", -1},  {"BLUE_ON_BLUE", -1},
                          {"BLACK_ON_BLUE", 16},  {"WHITE_ON_BLACK", -1},   {"PURPLE", -1}, {"", -1},
                          {"WHITE_ON_BLUE ", -1}};
    for (const Case& c : cases) EXPECT_EQ(attributeForName(c.name).value_or(-1), c.attribute) << c.name;
}

// Every name of the table, in any letter case, selects its own attribute; nothing else does.
TEST(ColorTable, EveryNameSelectsItsAttribute) {
    const ColorTable& table = colorTable();
    int named = 0;
    // Starts at 1 because attribute 0 has a name in the table while the lookup refuses BLACK;
    // hence 120 names here and 121 above.
    for (int attribute = 1; attribute < 128; ++attribute) {
        const std::string& name = table[static_cast<std::size_t>(attribute)];
        if (name.empty()) continue;
        ++named;
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        EXPECT_EQ(attributeForName(name), attribute) << name;
        EXPECT_EQ(attributeForName(lower), attribute) << lower;
    }
    EXPECT_EQ(named, 120);
    for (const char* other : {"BLACK", "WHITE_ON_BLACK", "BLUE_ON_BLUE", "WHITE_ON_YELLOW", "_ON_BLUE", "WHITE_ON_", "WHITE_ONBLUE"}) {
        EXPECT_FALSE(attributeForName(other).has_value()) << other;
    }
}

// The manual's list of colours is the table's: every name, each as a word of its own.
TEST(ColorTable, TheManualListsEveryName) {
    const std::string manual = test::readFile(std::filesystem::path(TOLMEX_SOURCE_DIR) / "man/tolmex.cfg.5");
    // Text before the heading must not count as a listing. If the heading is gone, find gives npos
    // and substr throws, which fails the test.
    const std::string colours = manual.substr(manual.find(".Sh COLOURS"));
    int listed = 0;
    for (const std::string& name : colorTable()) {
        if (name.empty()) continue;
        // The line ends around the name keep BLUE from being found inside LIGHTBLUE or
        // BLUE_ON_GRAY. The last name of the list has .Ed after it, not a comma.
        const bool found = colours.find("\n" + name + ",\n") != std::string::npos || colours.find("\n" + name + "\n.Ed") != std::string::npos;
        EXPECT_TRUE(found) << name;
        listed += found;
    }
    EXPECT_EQ(listed, 121);
}

// The names a refused colour most likely meant: the palette's own for other palettes' names,
// else those a slip or two away, else none.
TEST(ColorTable, NearestNamesForAnUnknownColour) {
    struct Case {
        std::string_view name;
        std::vector<std::string> nearest;
    };
    // WHITEONBLUE lacks two characters and still finds its name.
    const Case cases[] = {
        {"LIGHTGRAY", {"GRAY"}},
        {"lightgrey", {"GRAY"}},
        {"GREY", {"GRAY"}},
        {"DARKGREY", {"DARKGRAY"}},
        {"WHITE_ON_BLACK", {"WHITE"}},
        {"WHITE-ON-BLUE", {"WHITE_ON_BLUE"}},
        {"GREY_ON_BLUE", {"GRAY_ON_BLUE"}},
        {"WHTE", {"WHITE"}},
        {"LIGHTRE", {"LIGHTRED"}},
        {"WHITEONBLUE", {"WHITE_ON_BLUE"}},
        {"PURPLE", {}},
        {"BLACK", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(nearestColorNames(c.name), c.nearest) << c.name;
}

}  // namespace
}  // namespace tolmex
