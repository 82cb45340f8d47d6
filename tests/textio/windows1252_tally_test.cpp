/*
 * Feeds short byte strings to a fresh tally and compares its count with the expected one, zero for
 * text that must not pass as Windows-1252.
 */
#include "textio/windows1252_tally.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.hpp"

namespace tolmex {
namespace {

// Text whose bytes from 80 up read as Windows-1252 is told apart from PC text, box drawing and
// UTF-8, however it is cut into pieces.
TEST(Windows1252Tally, CountsOnlyTextThatReadsAsWindows1252) {
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t characters;
    };
    // The first text counts E9, 85, FC, 93, 94 and 80, hence 6. A literal is split where its hex
    // escape would swallow the next letters, as in "ber".
    const Case cases[] = {
        {"Notepad's ANSI", "Caf\xE9 \x85 J\xFCrgen \x93quoted\x94 5 \x80\n", 6},
        {"a French a alone", "voil\xE0 \xE0 la gare\n", 2},
        {"the end mark stops it", "ok \x1A" "K\x94ln", 0},
        {"ASCII only", "plain text\n", 0},
        {"PC umlauts inside words", "K\x94ln\n", 0},
        {"a byte the set leaves unused", "\x81" "ber\n", 0},
        {"PC e acute ending a word", "Caf\x82 and more: " "caf\x82s\n", 0},
        {"a PC line", "\xC4\xC4\xC4\xC4\n", 0},
        {"UTF-8 read as Windows-1252", "caf\xC3\xA9\n", 0},
        {"the last byte judged at the end", "x \x93", 1},
        {"the last byte inside a word", "ab\xE9", 1},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, c.text.size()}) {
            Windows1252Tally tally;
            // The last piece may be shorter: three bytes in twos go as 2 and 1.
            for (std::size_t at = 0; at < c.text.size(); at += piece) tally.take(c.text.data() + at, std::min(piece, c.text.size() - at));
            // No closing call precedes this, so the count must already include a final byte with
            // nothing after it.
            EXPECT_EQ(tally.characters(), c.characters) << c.name << " " << piece;
        }
    }
}

}  // namespace
}  // namespace tolmex
