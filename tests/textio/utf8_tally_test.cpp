/*
 * Checks a running count of multi-byte UTF-8 sequences in text that arrives in pieces. One bad
 * sequence makes the whole count 0, and bytes after a 1A are ignored. Each text goes through a
 * fresh tally for every way of cutting it, and the count is asked for only after the last piece.
 */
#include "textio/utf8_tally.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolmex {
namespace {

// Each text fed whole, cut in two at every place and a byte at a time gives the same count.
TEST(Utf8Tally, CountsSequencesWhereverThePiecesAreCut) {
    struct Case {
        const char* name;
        std::string bytes;
        // 0 stands for no sequences as well as for bad text: C3 A9 80 gives 0 although C3 A9 alone
        // is valid.
        std::uint64_t sequences;
    };
    const Case cases[] = {
        {"ASCII only", "plain text\n", 0},
        {"two, three and four bytes", "caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80\n", 3},
        {"a PC byte that leads nothing", "caf\x82\n", 0},
        {"a lead byte cut off at the end", "\xC3\xA9\xE2\x94", 0},
        {"a continuation byte alone", "\xC3\xA9\x80", 0},
        {"an overlong form", "\xC3\xA9\xC0\xAF", 0},
        {"a surrogate", "\xC3\xA9\xED\xA0\x80", 0},
        {"past U+10FFFF", "\xC3\xA9\xF4\x90\x80\x80", 0},
        {"E0 needs A0 at least", "\xE0\xA0\x80", 1},
        {"what follows the 1A is not looked at", "\xC3\xA9\x1A\xFF\xFE", 1},
        {"a sequence cut by the 1A", "\xC3\xA9\xC3\x1A\xA9", 0},
    };
    for (const Case& c : cases) {
        Utf8Tally whole;
        whole.take(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(whole.sequences(), c.sequences) << c.name;
        // The first and last cuts also hand over a piece of length 0, which must change nothing.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            Utf8Tally split;
            split.take(c.bytes.data(), cut);
            split.take(c.bytes.data() + cut, c.bytes.size() - cut);
            EXPECT_EQ(split.sequences(), c.sequences) << c.name << " cut at " << cut;
        }
        Utf8Tally trickled;
        // F0 9F 98 80 is spread over four calls here, so the tally must remember an unfinished
        // sequence between them.
        for (const char byte : c.bytes) trickled.take(&byte, 1);
        EXPECT_EQ(trickled.sequences(), c.sequences) << c.name;
    }
}

}  // namespace
}  // namespace tolmex
