#include "textio/source_filter.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "support/bytes.hpp"

namespace tolmex {
namespace {

using test::hex;
using test::TrickleSource;

struct Filtered {
    std::string bytes;
    FilterCounts counts;
};

Filtered filter(const std::string& input, const SourceFilters& filters, std::size_t piece = 1 << 20, std::size_t readSize = 4096) {
    TrickleSource inner(input, piece);
    FilteredSource source(inner, filters);
    Filtered result;
    std::string chunk(readSize, '\0');
    bool failed = false;
    while (const std::size_t got = source.read(chunk.data(), chunk.size(), failed)) result.bytes.append(chunk, 0, got);
    result.counts = source.counts();
    return result;
}

struct FilterCase {
    const char* name;
    SourceFilters filters;
    std::string in;
    std::string out;
    std::uint64_t codesRemoved;
};

const SourceFilters kDefault{};
const SourceFilters kUtf8{Charset::Utf8, false};
const SourceFilters kCp437NoCodes{Charset::Cp437, true};
const SourceFilters kUtf8NoCodes{Charset::Utf8, true};

const FilterCase kCases[] = {
    {"default: bytes as they are", kDefault, "a\xC3\xA9\x01\n", "a\xC3\xA9\x01\n", 0},
    {"default: a leading mark means UTF-8", kDefault, "\xEF\xBB\xBF" "a\xC3\xA9\n", "a\x82\n", 0},
    {"default: a mark later is text", kDefault, "a\xEF\xBB\xBF", "a\xEF\xBB\xBF", 0},
    {"UTF-8: the leading mark dropped", kUtf8, "\xEF\xBB\xBF" "\xC3\xA9", "\x82", 0},
    {"CP437 keeps the mark", SourceFilters{Charset::Cp437, true}, "\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a", 0},
    {"host commands, AVATAR codes, force byte, bell, ESC, 7F removed", kCp437NoCodes,
     "\x0F" "FEVIL\n\x16\x01\x1F" "x\x19 \x05\x02\x07\x1B[31m\x7F!\n", "FEVIL\nx [31m!\n", 10},
    {"tab, line feed, form feed, 0D, 00 keep their roles", kCp437NoCodes, std::string("a\tb\x0C\r\n\0c\n", 9),
     std::string("a\tb\x0C\r\n\0c\n", 9), 0},
    {"high bytes are text", kCp437NoCodes, "\x80\xC9\xFF", "\x80\xC9\xFF", 0},
    {"nothing counted after 1A", kCp437NoCodes, "\x01" "a\x1A\x01\x02", "a\x1A", 1},
    {"with UTF-8 the converted bytes are filtered", kUtf8NoCodes, "\x0F☺é\x10", "?\x82", 2},
    {"UTF-8 stops after 1A", kUtf8, "\xC3\xA9\x1A\xC3\xA9", "\x82\x1A", 0},
};

TEST(FilteredSource, DecodesAndRemovesAsTheSectionSays) {
    for (const FilterCase& c : kCases) {
        const Filtered whole = filter(c.in, c.filters);
        EXPECT_EQ(hex(whole.bytes), hex(c.out)) << c.name;
        EXPECT_EQ(whole.counts.codesRemoved, c.codesRemoved) << c.name;
        // A byte at a time from the source and into the reader gives the same.
        const Filtered trickled = filter(c.in, c.filters, 1, 1);
        EXPECT_EQ(hex(trickled.bytes), hex(c.out)) << c.name << ", a byte at a time";
        EXPECT_EQ(trickled.counts.codesRemoved, c.codesRemoved) << c.name << ", a byte at a time";
    }
}

// Sequences cut by every piece size of the source, and by small reads, decode as in one piece:
// marks join the letter before them, spellings longer than their sequence fit the room, and a
// flag or a joined emoji is one '?' wherever it is cut.
TEST(FilteredSource, SequencesAcrossPiecesOfTheSource) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "é─…😀\x80" "ab e\u0301ř ©‰ 👍🏽 \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA ";
    const Filtered whole = filter(text, kUtf8);
    EXPECT_EQ(whole.counts.charset.notInPcSet, 4 * 3000u);
    EXPECT_EQ(whole.counts.charset.notUtf8, 3000u);
    for (const std::size_t piece : {1u, 2u, 3u, 5u, 7u, 8191u, 8192u, 8193u}) {
        for (const std::size_t readSize : {std::size_t{4}, std::size_t{5}, std::size_t{61}}) {
            const Filtered pieces = filter(text, kUtf8, piece, readSize);
            EXPECT_TRUE(pieces.bytes == whole.bytes) << piece << ", reads of " << readSize;
            EXPECT_EQ(pieces.counts.charset.notInPcSet, 4 * 3000u) << piece << ", reads of " << readSize;
            EXPECT_EQ(pieces.counts.charset.notUtf8, 3000u) << piece << ", reads of " << readSize;
        }
    }
    EXPECT_EQ(hex(whole.bytes.substr(0, 27)), hex("\x82\xC4...?\x80" "ab \x82r (c)o/oo ? ? ? "));
}

// A reader that keeps part of its buffer asks for less and less, then for much again: bytes
// held back for a small read come first in the next, whatever its size.
TEST(FilteredSource, ReadsOfChangingSizesLoseNothing) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "é─ line " + std::to_string(i) + "\n";
    const std::string whole = filter(text, kUtf8).bytes;
    for (const SourceFilters& filters : {kDefault, kUtf8}) {
        TrickleSource inner(text, 1 << 20);
        FilteredSource source(inner, filters);
        const std::string expected = filters.charset == Charset::Utf8 ? whole : text;
        std::string through;
        std::string chunk(4096, '\0');
        bool failed = false;
        const std::size_t sizes[] = {1, 4096, 2, 3, 100, 1, 1, 61};
        for (std::size_t turn = 0;; ++turn) {
            const std::size_t got = source.read(chunk.data(), sizes[turn % std::size(sizes)], failed);
            if (got == 0) break;
            through.append(chunk, 0, got);
        }
        EXPECT_TRUE(through == expected) << through.size() << " of " << expected.size();
    }
}

}  // namespace
}  // namespace tolmex

namespace tolmex {
namespace {

// Far into a long source, past the first piece, codes are still removed and counted and a 1A
// still ends the data, in pieces of any size.
TEST(FilteredSource, CodesAndTheEndMarkFarIntoALongSource) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of plain text\n";
    const std::string expected = text + "codes gone\n\x1A";
    const std::string input = text + "\x01" "codes\x07 gone\x7F\n\x1A\x01" + std::string(30000, 'z') + "\n";
    for (const std::size_t piece : {std::size_t{1000}, std::size_t{4096}, std::size_t{1} << 20}) {
        for (const std::size_t readSize : {std::size_t{61}, std::size_t{24576}}) {
            const Filtered through = filter(input, kCp437NoCodes, piece, readSize);
            EXPECT_TRUE(through.bytes == expected) << piece << ", reads of " << readSize << ": " << through.bytes.size();
            EXPECT_EQ(through.counts.codesRemoved, 3u) << piece << ", reads of " << readSize;
        }
    }
}

// Clean text is passed over many bytes at a time: a code or the end mark is found wherever it
// stands among them, beside line feeds or not, and a byte that keeps its role is kept.
TEST(FilteredSource, ACodeIsFoundAtEveryPlaceInALongRun) {
    std::string clean;
    for (int i = 0; i < 200; ++i) clean += i % 37 == 36 ? '\n' : static_cast<char>('a' + i % 26);
    for (std::size_t at = 0; at < 140; ++at) {
        for (const char code : {'\x01', '\x07', '\x1B', '\x1F', '\x7F'}) {
            std::string input = clean;
            input.insert(at, 1, code);
            const Filtered through = filter(input, kCp437NoCodes);
            EXPECT_TRUE(through.bytes == clean) << "code " << hex(std::string(1, code)) << " at " << at;
            EXPECT_EQ(through.counts.codesRemoved, 1u) << "code " << hex(std::string(1, code)) << " at " << at;
        }
        // 1A ends the data wherever it stands: nothing after it is kept or counted.
        std::string ended = clean;
        ended.insert(at, "\x1A\x01");
        const Filtered cut = filter(ended, kCp437NoCodes);
        EXPECT_TRUE(cut.bytes == clean.substr(0, at) + "\x1A") << "1A at " << at;
        EXPECT_EQ(cut.counts.codesRemoved, 0u) << "1A at " << at;
        for (const char kept : {'\t', '\x0C', '\r', '\0', '\x80', ' '}) {
            std::string input = clean;
            input.insert(at, 1, kept);
            const Filtered through = filter(input, kCp437NoCodes);
            EXPECT_TRUE(through.bytes == input) << "kept " << hex(std::string(1, kept)) << " at " << at;
            EXPECT_EQ(through.counts.codesRemoved, 0u) << "kept " << hex(std::string(1, kept)) << " at " << at;
        }
    }
}

// `text` with each of `among` inserted at every `step`-th place before `places` (never inside a
// character of the text) decodes whole as it does a byte at a time: the same bytes and counts.
template <std::size_t kCount>
void expectDecodedAsAByteAtATime(const std::string& text, const char* const (&among)[kCount], std::size_t places, std::size_t step) {
    for (const char* const inserted : among) {
        for (std::size_t place = 0; place < places; place += step) {
            std::string source = text;
            while ((static_cast<unsigned char>(source[place]) & 0xC0) == 0x80) ++place;
            source.insert(place, inserted);
            const Filtered trickled = filter(source, kUtf8, 1);
            const Filtered whole = filter(source, kUtf8);
            EXPECT_EQ(hex(whole.bytes), hex(trickled.bytes)) << hex(inserted) << " at " << place;
            EXPECT_EQ(whole.counts.charset.notInPcSet, trickled.counts.charset.notInPcSet) << hex(inserted) << " at " << place;
            EXPECT_EQ(whole.counts.charset.notUtf8, trickled.counts.charset.notUtf8) << hex(inserted) << " at " << place;
        }
    }
}

// Long runs of accented prose are decoded many bytes at a time: whatever stands among them, and
// wherever, they come through as from a source that gives a byte at a time (where no run is long
// enough for that).
TEST(FilteredSource, LongUtf8RunsDecodeAsAByteAtATime) {
    std::string prose;
    const char* const words[] = {"café ", "naïve ", "— ", "“games” ", "über ", "réseau ", "nœud ", "à ", "… ", "the ", "board ",
                                 "reorganised ", "→ ", "© ", "a "};
    for (int i = 0; prose.size() < 400; ++i) prose += words[(i * 7) % std::size(words)];
    const char* const among[] = {"\x80", "\x1A", "\xCC\x81", "\u200B", "\u200D", "😀", "\xE2\x80z", "\xC2z", "Ж", "∞", "\xBF\xBF",
                                 "\xF0", "\n", "e\u0301", "\xE2\x88",
                                 // Cut short where what follows would make a character taken.
                                 "\xE2\x80T", "\xC3\xA9\xA9"};
    expectDecodedAsAByteAtATime(prose, among, 200, 1);
}

// Words of letters the PC set lacks (Cyrillic, Greek, Hebrew with its points, Armenian) become
// '?' many at a time too, beside the Greek letters it has, Vietnamese, boxes and bytes that are
// no UTF-8: counted alike, and a mark, a joiner or a flag after a '?' or a stray byte treated as
// from a source that gives a byte at a time.
TEST(FilteredSource, LettersThePcSetLacksDecodeAsAByteAtATime) {
    std::string text;
    const char* const words[] = {"Привет ", "файл ", "αβγ ", "πρόγραμμα ", "שָׁלוֹם ", "Բարեւ ", "and ", "café ", "µ±² ", "σύστημα\n",
                                 "Tiếng Việt ", "╔═╗║░▓ ", "ẞ ",
                                 // The PC set's own bytes, no UTF-8: whole blocks of them are kept as they are.
                                 "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
                                 "\xBA \xB0\xB1\xB2 Caf\x82 \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBA\n"};
    for (std::size_t i = 0; text.size() < 600; ++i) text += words[(i * 5) % std::size(words)];
    // And rows of a menu in the PC set's bytes, long enough for whole blocks of them.
    for (int row = 0; row < 4; ++row) text += "\xBA  [M] Message areas \xB0\xB0 read and post \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD \xB2\xB2\xB2\xBA\n";
    const char* const among[] = {"\xCC\x81", "\u200D", "\u200D😀", "🇫🇷", "\xD0", "\xD0z", "и\xCC\x86", "\x1A", "\u0591"};
    expectDecodedAsAByteAtATime(text, among, text.size(), 7);
}

// Every character's written form fits the room a decoded text is given: half again its bytes.
TEST(FilteredSource, EveryCharacterFitsTheDecodedRoom) {
    std::string bytes;
    for (char32_t character = 0x80; character <= 0x10FFFF; ++character) {
        if (character >= 0xD800 && character <= 0xDFFF) continue;
        bytes.clear();
        if (character < 0x800) {
            bytes += static_cast<char>(0xC0 | (character >> 6));
        } else if (character < 0x10000) {
            bytes += static_cast<char>(0xE0 | (character >> 12));
            bytes += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (character >> 18));
            bytes += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        }
        bytes += static_cast<char>(0x80 | (character & 0x3F));
        CharsetCounts counts;
        ASSERT_LE(decodeUtf8Text(bytes, counts).size(), bytes.size() * 3 / 2) << std::hex << static_cast<std::uint32_t>(character);
    }
}

// A source many pieces long comes through whole, whether it is decoded, filtered or passed on.
TEST(FilteredSource, LongSourcesComeThroughWhole) {
    std::string text;
    for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i) + " of plain text\n";
    for (const SourceFilters& filters : {kDefault, kUtf8, kCp437NoCodes, kUtf8NoCodes}) {
        for (const std::size_t piece : {std::size_t{4096}, std::size_t{1} << 20}) {
            const Filtered through = filter(text, filters, piece, 24576);
            EXPECT_EQ(through.bytes.size(), text.size());
            EXPECT_TRUE(through.bytes == text);
        }
    }
}

}  // namespace
}  // namespace tolmex
