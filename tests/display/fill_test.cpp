/*
 * Holds fillCode to its result, the bytes that pad a line of a given length to column 79, first
 * against a table of exact bytes and then by adding up the columns for each length from 0 to 79.
 */
#include "display/fill.hpp"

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
    // Lengths 53, 63 and 69 would need counts of 26, 16 and 10, so a plain space goes first: 53 +
    // 1 + 25 = 79.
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
        // Four bytes mean a leading plain space, which fills one column itself.
        EXPECT_EQ(length + (fill.size == 4 ? 1 : 0) + static_cast<unsigned char>(count), 79u) << length;
    }
}

}  // namespace
}  // namespace tolmex
