#include "textio/utf8_decoder.hpp"

#include <gtest/gtest.h>

#include "support/bytes.hpp"

namespace tolmex {
namespace {

using test::hex;

struct DecodeCase {
    const char* name;
    std::string in;
    std::string out;
    std::uint64_t notInPcSet;
    std::uint64_t notUtf8;
};

const DecodeCase kCases[] = {
    {"ASCII and its controls as they are", "Hi\t\x0C\x01\x0F\x7F~", "Hi\t\x0C\x01\x0F\x7F~", 0, 0},
    {"accents and box glyphs", "é ─ ╔═╗ ß", "\x82 \xC4 \xC9\xCD\xBB \xE1", 0, 0},
    {"no-break space", "\u00A0", "\xFF", 0, 0},
    {"single quotes and primes", "‘’‚‛′´", "''''''", 0, 0},
    {"double quotes", "“”„‟″", "\"\"\"\"\"", 0, 0},
    {"dashes and minus", "‐‑‒–—―−", "-------", 0, 0},
    {"ellipsis", "…", "...", 0, 0},
    {"bullet", "•", "\xF9", 0, 0},
    {"wide spaces", "\u2000\u200A\u202F\u205F", "    ", 0, 0},
    {"invisible characters vanish", "a\u200B\uFEFF\u00ADb", "ab", 0, 0},
    {"glyphs only at 01-1F or 7F are not commands", "☺♥♫☼►§¶↑⌂", "?????????", 9, 0},
    {"outside the set", "€ 日本 😀", "? ?? ?", 4, 0},
    {"a lone continuation byte kept", "a\x80z", "a\x80z", 0, 1},
    {"PC bytes as they were", "\x82\xC9\xCD", "\x82\xC9\xCD", 0, 3},
    {"a sequence cut short", "\xE2\x80z", "\xE2\x80z", 0, 2},
    {"a sequence cut short at the end", "a\xE2\x80", "a\xE2\x80", 0, 2},
    {"overlong forms", "\xC0\xAF\xE0\x80\xAF", "\xC0\xAF\xE0\x80\xAF", 0, 5},
    {"surrogates", "\xED\xA0\x80", "\xED\xA0\x80", 0, 3},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80", 0, 4},
    {"the highest character", "\xF4\x8F\xBF\xBF", "?", 1, 0},
    {"decoding stops after 1A", "a\x1A\xE2\x80\xA6", "a\x1A", 0, 0},
};

TEST(DecodeUtf8, MapsEachCharacterAndKeepsWhatIsNotUtf8) {
    for (const DecodeCase& c : kCases) {
        CharsetCounts counts;
        EXPECT_EQ(hex(decodeUtf8Text(c.in, counts)), hex(c.out)) << c.name;
        EXPECT_EQ(counts.notInPcSet, c.notInPcSet) << c.name;
        EXPECT_EQ(counts.notUtf8, c.notUtf8) << c.name;
    }
}

// Split anywhere, the pieces decode as the whole: a cut sequence waits for the rest.
TEST(DecodeUtf8, ASequenceSplitAtAnyByteWaitsForItsRest) {
    const std::string text = "x é ─ … 😀 \xE2\x80z \x80";
    CharsetCounts wholeCounts;
    const std::string whole = decodeUtf8Text(text, wholeCounts);
    for (std::size_t split = 0; split <= text.size(); ++split) {
        CharsetCounts counts;
        std::string out(text.size(), '\0');
        const DecodeStep first = decodeUtf8(text.data(), split, out.data(), false, counts);
        std::string carried = text.substr(first.consumed);
        EXPECT_LE(split - first.consumed, 3u) << split;
        const DecodeStep rest = decodeUtf8(carried.data(), carried.size(), out.data() + first.produced, true, counts);
        out.resize(first.produced + rest.produced);
        EXPECT_EQ(hex(out), hex(whole)) << split;
        EXPECT_EQ(counts.notInPcSet, wholeCounts.notInPcSet) << split;
        EXPECT_EQ(counts.notUtf8, wholeCounts.notUtf8) << split;
    }
}

}  // namespace
}  // namespace tolmex
