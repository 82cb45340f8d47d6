/*
 * Compares the codes built for display files with literal bytes: line fills, colours, file
 * commands, blinking and prompts. Fills are tested twice, first at chosen lengths and then by a
 * rule that holds for all lengths from 0 to 79.
 */
#include "display/avatar.hpp"

#include <gtest/gtest.h>

#include "support/bytes.hpp"
#include "support/files.hpp"

namespace tolmex {
namespace {

using test::hex;

TEST(FillCode, SpansSeventyNineColumns) {
    struct Case {
        std::size_t length;
        const char* bytes;
    };
    // The count is 79 minus the length: 10 gives 69, or 45h. Where that would be 1A, 10 or 0A, at
    // 53, 63 and 69, a real space comes first and the count is one less.
    const Case cases[] = {{0, "19 20 4F"},    {1, "19 20 4E"},    {10, "19 20 45"}, {52, "19 20 1B"},
                          {53, "20 19 20 19"}, {54, "19 20 19"},    {62, "19 20 11"}, {63, "20 19 20 0F"},
                          {64, "19 20 0F"},    {68, "19 20 0B"},    {69, "20 19 20 09"}, {70, "19 20 09"},
                          {78, "19 20 01"},    {79, ""},            {80, ""},         {200, ""}};
    for (const Case& c : cases) EXPECT_EQ(hex(std::string(fillCode(c.length).view())), c.bytes) << c.length;
}

// The host reads a count of 0A, 10 or 1A as a control byte, so no fill ever carries one.
TEST(FillCode, NeverCountsLineFeedDleOrEndOfFile) {
    for (std::size_t length = 0; length <= 79; ++length) {
        const Fill fill = fillCode(length);
        if (fill.size == 0) continue;
        const char count = fill.bytes[fill.size - 1];
        EXPECT_NE(count, '\x0A');
        EXPECT_NE(count, '\x10');
        EXPECT_NE(count, '\x1A');
        // A four-byte fill begins with a real space, so at 53 the sum is 53 + 1 + 25.
        EXPECT_EQ(length + (fill.size == 4 ? 1 : 0) + static_cast<unsigned char>(count), 79u) << length;
    }
}

TEST(ColorCode, CarriesAnAttributeByteOf20hOrMore) {
    // 31 is 1F, below 20h, so 10 goes out first and then 1F + 80 = 9F; 47 is 2F and goes as it is.
    EXPECT_EQ(hex(colorCode(31)), "16 01 10 9F");
    EXPECT_EQ(hex(colorCode(14)), "16 01 10 8E");
    EXPECT_EQ(hex(colorCode(1)), "16 01 10 81");
    EXPECT_EQ(hex(colorCode(47)), "16 01 2F");
    EXPECT_EQ(hex(colorCode(32)), "16 01 20");
    EXPECT_EQ(hex(colorCode(127)), "16 01 7F");
    EXPECT_EQ(colorCode(std::nullopt), "");
}

// The host commands and prompts, byte for byte.
TEST(HostCodes, CommandsAndPrompts) {
    EXPECT_EQ(hex(exitFileCommand("menu")), "0F 46 6D 65 6E 75");
    EXPECT_EQ(hex(logFileCommand("")), "0F 4F");
    EXPECT_EQ(hex(blinkCode(true)), "16 02");
    EXPECT_EQ(blinkCode(false), "");
    EXPECT_EQ(promptText(PagePrompt::More), "More [Y,n]? \x0FR|YN= \x0FUN\x0FQ\n\x0C");
    EXPECT_EQ(promptText(PagePrompt::Enter), "Press ENTER to continue...\x0FR| \x0C");
}

}  // namespace
}  // namespace tolmex
