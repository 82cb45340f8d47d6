/*
 * Checks how UTF-8 text is turned into the PC set's bytes, and that cutting the input changes
 * nothing. One table of cases serves both tests: the first decodes each text whole and compares
 * bytes and counts with the table, the second takes the whole decoding as the standard and repeats
 * it in two calls for every possible cut. In the two-call form the caller must offer again
 * whatever the first call did not consume, and must pass the same state and counts to both.
 */
#include "textio/utf8_decoder.hpp"

#include <gtest/gtest.h>

#include "support/bytes.hpp"

namespace tolmex {
namespace {

using test::hex;

// Expected bytes and counts for one input. notInPcSet goes up once for each '?' put in place of a
// character or joined group, so a family of four emoji counts 1. notUtf8 counts bytes, not
// sequences: E2 80 cut short by a 'z' counts 2.
struct DecodeCase {
    const char* name;
    std::string in;
    std::string out;
    std::uint64_t notInPcSet;
    std::uint64_t notUtf8;
};

// Bytes that are not valid UTF-8 come out unchanged, as they may already be the PC set's own.
// Regional indicators pair off from the left, so five in a row give two flags and one left over:
// three '?'.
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
    {"default-ignorable characters vanish too", "a\u200Cb\u200E\u200F\u202A\u202E\u2066\u2069\u061C\u180E\u2060\U000E0001c", "abc", 0, 0},
    {"a joiner between emoji still joins them", "\U0001F469\u200D\U0001F4BB\u200C!", "?!", 1, 0},
    {"fullwidth forms and the ideographic space", "\uFF48\uFF54\uFF54\uFF50\uFF53\uFF1A//\u3000\uFF01\uFF5E", "https:// !~", 0, 0},
    {"ligatures, leaders and the numero sign", "\uFB01le \uFB02ow \uFB00 \uFB03 \uFB04 \u2025 \u2024 \u2116 5", "file flow ff ffi ffl .. . No 5", 0, 0},
    {"more stand-ins", "\u2039a\u203A \u02BC\u02BB \u1E9E \u00D0 \u2260 \u03BC", "<a> '' SS D != \xE6", 0, 0},
    {"glyphs only at 01-1F or 7F are not commands", "☺♥♫☼►§¶↑⌂", "?????????", 9, 0},
    {"outside the set", "☃ 日本 😀", "? ?? ?", 4, 0},
    {"a PC byte before any fallback", "½ ¼ ² ÷ ± ≤ ≥ ƒ", "\xAB \xAC \xFD \xF6 \xF1 \xF3 \xF2 \x9F", 0, 0},
    {"a mark joined to the letter before it", "e\u0301 A\u030A n\u0303 u\u0308", "\x82 \x8F \xA4 \x81", 0, 0},
    {"a mark that composes into no PC byte is dropped", "r\u030C S\u030C \u0301x", "r S x", 0, 0},
    {"only one mark joins; the next is dropped", "e\u0301\u0301 e\u0323\u0301", "\x82 \x82", 0, 0},
    {"a mark after a PC byte, a '?' or a stand-in", "\u00E9\u0301 \u2603\u0301 \u0153\u0301", "\x82 ? oe", 1, 0},
    {"letters as their base letter", "Dvořák Škoda őș ŷ ệ", "Dvor\xA0k Skoda os y e", 0, 0},
    {"a base letter one step down where the set has it", "\u01FB \u212B \u2126", "\x86 \x8F \xEA", 0, 0},
    {"letters without a decomposition", "łŁøØđĐħĦıŀĿœŒþÞðĸŋŊſ", "lLoOdDhHilLoeOEthThdknNs", 0, 0},
    {"symbols spelt out", "© ® ™ € → ← ↔ ⇒ × ¾ ¹ ³ ‰ ¦ ¨ ´ ¸", "(c) (R) TM EUR -> <- <-> => x 3/4 1 3 o/oo | \" ' ,", 0, 0},
    {"a heart with its variation selector is one '?'", "\u2764\uFE0F!", "?!", 1, 0},
    {"a skin tone is dropped", "\U0001F44D\U0001F3FD", "?", 1, 0},
    {"a keycap keeps its digit", "1\uFE0F\u20E3", "1", 0, 0},
    {"a family joined by zero-width joiners is one '?'", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466.", "?.", 1, 0},
    {"a joiner after a letter joins nothing", "a\u200D\U0001F600 \U0001F600\u200Db", "a? ?b", 2, 0},
    {"two regional indicators are one flag", "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE", "???", 3, 0},
    {"a tag sequence is one flag", "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F", "?", 1, 0},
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
        // Decoding adds to the counts it is given, so each case starts with fresh ones.
        CharsetCounts counts;
        EXPECT_EQ(hex(decodeUtf8Text(c.in, counts)), hex(c.out)) << c.name;
        EXPECT_EQ(counts.notInPcSet, c.notInPcSet) << c.name;
        EXPECT_EQ(counts.notUtf8, c.notUtf8) << c.name;
    }
}

// Decodes `text` in two pieces, split at every place, after a few plain bytes: the way the
// source's filter offers it, where something always stands before the last character.
void splitEverywhere(const std::string& text) {
    const std::string prefixed = "plain " + text;
    CharsetCounts wholeCounts;
    const std::string whole = decodeUtf8Text(prefixed, wholeCounts);
    // Both ends are included: at 0 the first piece is empty, and at the full size the second call
    // gets only what the first held back.
    for (std::size_t split = 0; split <= prefixed.size(); ++split) {
        CharsetCounts counts;
        // Some characters grow when spelt out, as © goes from two bytes to the three of "(c)";
        // twice the input leaves room to spare.
        std::string out(2 * prefixed.size(), '\0');
        Utf8State state;
        // The false says more input follows, so the call may consume less than `split`.
        const DecodeStep first = decodeUtf8(prefixed.data(), split, out.data(), out.size(), false, state, counts);
        std::size_t produced = first.produced;
        // After a 1A nothing more may be decoded. With "a", 1A and an ellipsis, a cut at 8 falls
        // just after the 1A, and a second call would wrongly add "...".
        if (!first.endOfData) {
            // The second piece starts at what was consumed, not at the split. When é stands at 6
            // and the cut is at 7, at most 6 bytes are consumed, so C3 is offered again together
            // with its A9.
            const std::string carried = prefixed.substr(first.consumed);
            // The true marks the last piece, so a sequence still incomplete at its end is put out
            // as it is instead of being held back. Output continues right behind the first call's
            // bytes, in the room that is left.
            produced += decodeUtf8(carried.data(), carried.size(), out.data() + produced, out.size() - produced, true, state, counts)
                            .produced;
        }
        // Cuts off the unused room, whose zero bytes would otherwise show up in the comparison.
        out.resize(produced);
        EXPECT_EQ(hex(out), hex(whole)) << hex(text) << " split at " << split;
        EXPECT_EQ(counts.notInPcSet, wholeCounts.notInPcSet) << hex(text) << " split at " << split;
        EXPECT_EQ(counts.notUtf8, wholeCounts.notUtf8) << hex(text) << " split at " << split;
    }
}

// Split anywhere, the pieces decode as the whole: a cut sequence waits for the rest, and the last
// character waits for the marks that may follow it.
TEST(DecodeUtf8, ASequenceSplitAtAnyByteWaitsForItsRest) {
    for (const DecodeCase& c : kCases) splitEverywhere(c.in);
    // Adds characters of two, three and four bytes side by side with broken sequences, so that
    // cuts fall inside each length and next to stray bytes.
    splitEverywhere("x é ─ … 😀 \xE2\x80z \x80");
}

}  // namespace
}  // namespace tolmex
