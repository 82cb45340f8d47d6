#include "textio/utf8_decoder.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/byte_scans.hpp"
#include "textio/cp437.hpp"
#include "textio/unicode_tables.hpp"

namespace tolmex {

namespace {
constexpr char kSUB = '\x1A';

// The PC set's glyphs at 80-FF, sorted by character, for looking up a character's byte.
struct Glyph {
    char32_t character;
    unsigned char byte;
};
const std::array<Glyph, 128>& glyphsByCharacter() {
    static const std::array<Glyph, 128> glyphs = [] {
        std::array<Glyph, 128> sorted{};
        for (int byte = 0x80; byte < 0x100; ++byte) {
            sorted[static_cast<std::size_t>(byte - 0x80)] = {cp437Glyph(static_cast<unsigned char>(byte)), static_cast<unsigned char>(byte)};
        }
        // Insertion sort: 128 entries once, and little code (DOS has 64 KiB for all of it).
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            for (std::size_t j = i; j > 0 && sorted[j].character < sorted[j - 1].character; --j) std::swap(sorted[j], sorted[j - 1]);
        }
        return sorted;
    }();
    return glyphs;
}

// The PC byte that shows `character`: ASCII from 20 to 7E as itself, the glyphs at 80-FF; 0 for
// none (a glyph only at 01-1F or 7F does not count: the host and the terminal take those bytes
// as commands).
unsigned char pcByteOf(char32_t character) {
    if (character >= 0x20 && character < 0x7F) return static_cast<unsigned char>(character);
    const std::array<Glyph, 128>& glyphs = glyphsByCharacter();
    const auto found = std::lower_bound(glyphs.begin(), glyphs.end(), character,
                                        [](const Glyph& glyph, char32_t wanted) { return glyph.character < wanted; });
    return found != glyphs.end() && found->character == character ? found->byte : 0;
}

// Characters the set lacks, spelt with what it has, sorted: everyday punctuation as ASCII
// stand-ins (the bullet as the set's own), letters without a decomposition as the nearest, and
// symbols in ASCII; "" for characters that vanish.
struct Spelling {
    char32_t character;
    const char* text;
};
constexpr Spelling kSpellings[] = {
    {0x00A6, "|"},    {0x00A8, "\""},   {0x00A9, "(c)"},  {0x00AD, ""},     {0x00AE, "(R)"},  {0x00B3, "3"},
    {0x00B4, "'"},    {0x00B8, ","},    {0x00B9, "1"},    {0x00BE, "3/4"},  {0x00D0, "D"},    {0x00D7, "x"},
    {0x00D8, "O"},    {0x00DE, "Th"},   {0x00F0, "d"},    {0x00F8, "o"},    {0x00FE, "th"},   {0x0110, "D"},
    {0x0111, "d"},    {0x0126, "H"},    {0x0127, "h"},    {0x0131, "i"},    {0x0138, "k"},    {0x013F, "L"},
    {0x0140, "l"},    {0x0141, "L"},    {0x0142, "l"},    {0x014A, "N"},    {0x014B, "n"},    {0x0152, "OE"},
    {0x0153, "oe"},   {0x017F, "s"},    {0x0192, "f"},    {0x02BB, "'"},    {0x02BC, "'"},    {0x03BC, "\xE6"},
    {0x1E9E, "SS"},   {0x2000, " "},    {0x2001, " "},    {0x2002, " "},    {0x2003, " "},    {0x2004, " "},
    {0x2005, " "},    {0x2006, " "},    {0x2007, " "},    {0x2008, " "},    {0x2009, " "},    {0x200A, " "},
    {0x200B, ""},     {0x2010, "-"},    {0x2011, "-"},    {0x2012, "-"},    {0x2013, "-"},    {0x2014, "-"},
    {0x2015, "-"},    {0x2018, "'"},    {0x2019, "'"},    {0x201A, "'"},    {0x201B, "'"},    {0x201C, "\""},
    {0x201D, "\""},   {0x201E, "\""},   {0x201F, "\""},   {0x2022, "\xF9"}, {0x2024, "."},    {0x2025, ".."},
    {0x2026, "..."},  {0x202F, " "},    {0x2030, "o/oo"}, {0x2032, "'"},    {0x2033, "\""},   {0x2039, "<"},
    {0x203A, ">"},    {0x205F, " "},    {0x20AC, "EUR"},  {0x2116, "No"},   {0x2122, "TM"},   {0x2190, "<-"},
    {0x2192, "->"},   {0x2194, "<->"},  {0x21D2, "=>"},   {0x2212, "-"},    {0x2260, "!="},   {0x3000, " "},
    {0xFB00, "ff"},   {0xFB01, "fi"},   {0xFB02, "fl"},   {0xFB03, "ffi"},  {0xFB04, "ffl"},  {0xFB05, "st"},
    {0xFB06, "st"},   {0xFEFF, ""},
};
static_assert(std::is_sorted(std::begin(kSpellings), std::end(kSpellings),
                             [](const Spelling& a, const Spelling& b) { return a.character < b.character; }));

template <typename Entry, typename Key, typename Less>
const Entry* findSorted(const Entry* first, std::size_t count, const Key& key, Less less) {
    const Entry* const end = first + count;
    const Entry* found = std::lower_bound(first, end, key, less);
    return found != end && !less(key, *found) ? found : nullptr;
}

template <typename Range>
bool inRanges(const Range* ranges, std::size_t count, char32_t character) {
    const Range* const end = ranges + count;
    const Range* range = std::upper_bound(ranges, end, character, [](char32_t c, const Range& r) { return c < r.first; });
    return range != ranges && character <= (range - 1)->last;
}

bool isMark(char32_t character) {
    if (character < 0x0300) return false;
    return character < 0x10000 ? inRanges(unicode::kMarks, unicode::kMarkCount, character)
                               : inRanges(unicode::kWideMarks, unicode::kWideMarkCount, character);
}

// Characters that add nothing a reader of a PC screen would see: variation selectors, emoji
// skin tones, tag characters and the keycap mark.
bool isDropped(char32_t character) {
    return (character >= 0xFE00 && character <= 0xFE0F) || (character >= 0x1F3FB && character <= 0x1F3FF) ||
           (character >= 0xE0020 && character <= 0xE007F) || character == 0x20E3;
}

bool isRegionalIndicator(char32_t character) { return character >= 0x1F1E6 && character <= 0x1F1FF; }

// The PC byte of what `base` and `mark` compose into; 0 where they do not, or it has none.
unsigned char composedByte(char32_t base, char32_t mark) {
    if (base >= 0x10000 || mark >= 0x10000) return 0;
    const unicode::Composition key{static_cast<char16_t>(base), static_cast<char16_t>(mark), 0};
    const auto less = [](const unicode::Composition& a, const unicode::Composition& b) {
        return a.base != b.base ? a.base < b.base : a.mark < b.mark;
    };
    const unicode::Composition* found = findSorted(unicode::kCompositions, unicode::kCompositionCount, key, less);
    return found != nullptr ? found->byte : 0;
}

// The byte of a letter's base letter, where the set lacks the letter; 0 for none.
unsigned char baseLetterByte(char32_t character) {
    if (character >= 0x10000) return 0;
    const auto less = [](const unicode::BaseLetter& a, const unicode::BaseLetter& b) { return a.letter < b.letter; };
    const unicode::BaseLetter* found =
        findSorted(unicode::kBaseLetters, unicode::kBaseLetterCount, unicode::BaseLetter{static_cast<char16_t>(character), 0}, less);
    return found != nullptr ? found->byte : 0;
}

// What a character without a PC byte is written as where the PC set has something near: a
// stand-in for punctuation, its base letter, a near letter, a symbol's spelling; at most four
// bytes, none for a character that vanishes.
struct Written {
    static constexpr unsigned char kNone = 0xFF;  // nothing near: a '?'
    char bytes[kMostBytesPerCharacter] = {};
    unsigned char size = kNone;
};

Written spelled(const char* text) {
    Written written;
    written.size = static_cast<unsigned char>(std::strlen(text));
    std::memcpy(written.bytes, text, written.size);
    return written;
}

Written single(unsigned char byte) {
    Written written;
    written.bytes[0] = static_cast<char>(byte);
    written.size = 1;
    return written;
}

Written nearestOf(char32_t character) {
    if (const unsigned char byte = baseLetterByte(character)) return single(byte);
    // Fullwidth ASCII, as East Asian text writes it: the ASCII it stands for.
    if (character >= 0xFF01 && character <= 0xFF5E) return single(static_cast<unsigned char>(character - 0xFEE0));
    const auto less = [](const Spelling& a, const Spelling& b) { return a.character < b.character; };
    if (const Spelling* spelling = findSorted(kSpellings, std::size(kSpellings), Spelling{character, nullptr}, less)) {
        return spelled(spelling->text);
    }
    return {};
}

// What a character is written as, looked up directly where most characters lie: the accented
// letters below U+0300, punctuation and arrows from U+2000, box and block characters from
// U+2500. From 20h up: that byte. Below it, other than 0: one of the spellings of more than one
// byte (or none, for a character that vanishes), numbered from 1. 0: the longer way (a mark, a
// joiner, nothing near).
constexpr char32_t kLatinEnd = 0x300;
constexpr char32_t kPunctuationStart = 0x2000;
constexpr char32_t kBoxStart = 0x2500;
constexpr char32_t kRangeSize = 0x100;
struct DirectBytes {
    // The accented letters (U+0080 to U+02FF), then punctuation and arrows (U+2000 to U+21FF):
    // one table, so that the direct characters of two and of three bytes share one look-up.
    // Its last entry stays 0: where no direct character starts.
    static constexpr std::size_t kPunctuationAt = kLatinEnd - 0x80;
    static constexpr std::size_t kNoEntry = kPunctuationAt + 2 * kRangeSize;
    std::array<unsigned char, kNoEntry + 1> entries{};
    std::array<unsigned char, kRangeSize> box{};
    // What each of those bytes writes: below 20h a spelling (0: the longer way) and, for the
    // direct run, from 20h up the byte itself, so that either is written the same way. (DOS, with
    // no direct run, keeps only the spellings: its data shares one 64 KiB segment with the heap.)
#if defined(__SSE2__)
    std::array<Written, 0x100> written{};
#else
    std::array<Written, 0x20> written{};
#endif
    std::size_t spellingCount = 1;

    const unsigned char* slot(char32_t character) const {
        if (character >= 0x80 && character < kLatinEnd) return &entries[character - 0x80];
        if (character - kPunctuationStart < 2 * kRangeSize) return &entries[kPunctuationAt + (character - kPunctuationStart)];
        if (character - kBoxStart < box.size()) return &box[character - kBoxStart];
        return nullptr;
    }
    unsigned char* slot(char32_t character) { return const_cast<unsigned char*>(std::as_const(*this).slot(character)); }
};

// Built from the lists, in the order of preference: the set's glyphs, spellings, base letters.
const DirectBytes& directBytes() {
    static const DirectBytes tables = [] {
        DirectBytes built;
        for (const Glyph& glyph : glyphsByCharacter()) {
            if (unsigned char* slot = built.slot(glyph.character)) *slot = glyph.byte;
        }
        for (const Spelling& spelling : kSpellings) {
            unsigned char* slot = built.slot(spelling.character);
            if (slot == nullptr || *slot != 0) continue;
            if (std::strlen(spelling.text) == 1) {
                *slot = static_cast<unsigned char>(spelling.text[0]);
            } else if (built.spellingCount < 0x20) {
                built.written[built.spellingCount] = spelled(spelling.text);
                *slot = static_cast<unsigned char>(built.spellingCount++);
            }
        }
        for (std::size_t byte = 0x20; byte < built.written.size(); ++byte) built.written[byte] = single(static_cast<unsigned char>(byte));
        for (std::size_t i = 0; i < unicode::kBaseLetterCount; ++i) {
            const unicode::BaseLetter& base = unicode::kBaseLetters[i];
            unsigned char* slot = built.slot(base.letter);
            if (slot != nullptr && *slot == 0) *slot = base.byte;
        }
        return built;
    }();
    return tables;
}

unsigned char directByte(char32_t character, const DirectBytes& tables) {
    const unsigned char* slot = tables.slot(character);
    return slot != nullptr ? *slot : 0;
}

// What the longer way makes of a character of several bytes, from the lists: its byte, a
// spelling or its nearest, nothing at all, or a mark, a joiner or a '?' to be judged by what
// stands around it.
enum class Fate : unsigned char { Unknown, Byte, Written, Vanishes, Joiner, Mark, Question };
struct Resolved {
    Written written;
    Fate fate = Fate::Unknown;
};

Resolved resolve(char32_t character, const DirectBytes& direct) {
    const unsigned char byte = directByte(character, direct);
    if (byte >= 0x20) return {single(byte), Fate::Byte};
    Written nearest;
    if (byte != 0) {
        nearest = direct.written[byte];
    } else {
        const unsigned char pcByte = pcByteOf(character);
        nearest = pcByte != 0 ? single(pcByte) : nearestOf(character);
    }
    if (nearest.size != Written::kNone && nearest.size > 0) return {nearest, nearest.size == 1 ? Fate::Byte : Fate::Written};
    if (character == 0x200D) return {nearest, Fate::Joiner};
    if (nearest.size == 0 || isDropped(character) || inRanges(unicode::kIgnorables, unicode::kIgnorableCount, character)) {
        return {nearest, Fate::Vanishes};
    }
    return {nearest, isMark(character) ? Fate::Mark : Fate::Question};
}

// The last character decoded and where it began, kept so that a combining mark can still join
// it, and so that it can be left for the next call with the state and counts as before it.
struct Cluster {
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t in = kNone;  // kNone: no character begun in this call
    char* out = nullptr;
    Utf8State state;         // as it was before the character
    char32_t base = 0;
    bool joinable = false;   // its output is the one byte at `out`
    bool question = false;   // counted as a '?'
    bool invalid = false;    // counted as a byte that is not UTF-8
};

// A character of the kinds taken at once, where `lead`, `second` and `third` start one: an
// accented letter of two bytes (below U+0300) or punctuation or an arrow of three (U+2000 to
// U+21FF), with its direct entry; `length` 0 for anything else. Two and three are told apart
// without a branch: text mixes them at random.
struct DirectCharacter {
    char32_t character = 0;
    std::size_t length = 0;
    unsigned char byte = 0;
};
// Their UTF-8: a lead C2 to CB and a continuation byte, or E2, one of 80 to 87 and a
// continuation byte.
constexpr unsigned kFirstTwoByteLead = 0xC2;
constexpr unsigned kTwoByteLeads = ((kLatinEnd - 1) >> 6) - 1;
constexpr unsigned kThreeByteLead = 0xE0 | (kPunctuationStart >> 12);
constexpr unsigned kThreeByteSecondMask = 0xFF & ~((2 * kRangeSize >> 6) - 1);
static_assert(kTwoByteLeads == 10 && kThreeByteLead == 0xE2 && kThreeByteSecondMask == 0xF8);

inline DirectCharacter directCharacterAt(unsigned char lead, unsigned char second, unsigned char third, const DirectBytes& direct) {
    // Tested with & and chosen with masks, not with branches (compilers make the plain forms
    // into branches); where none starts, the table's last entry gives byte 0.
    const bool two = (lead - kFirstTwoByteLead < kTwoByteLeads) & ((second & 0xC0) == 0x80);
    const bool three = (lead == kThreeByteLead) & ((second & kThreeByteSecondMask) == 0x80) & ((third & 0xC0) == 0x80);
    const std::uint32_t ofTwo = ((lead & 0x1Fu) << 6) | (second & 0x3Fu);
    const std::uint32_t ofThree = ((second & 0x3Fu) << 6) | (third & 0x3Fu);
    const std::uint32_t pickTwo = 0u - static_cast<std::uint32_t>(two);
    const std::uint32_t pickNone = static_cast<std::uint32_t>(two | three) - 1u;
    const std::uint32_t character = (kPunctuationStart | ofThree) ^ ((ofTwo ^ (kPunctuationStart | ofThree)) & pickTwo);
    std::uint32_t index = (DirectBytes::kPunctuationAt + ofThree) ^ (((ofTwo - 0x80) ^ (DirectBytes::kPunctuationAt + ofThree)) & pickTwo);
    index ^= (index ^ DirectBytes::kNoEntry) & pickNone;
    return {character, (std::size_t{3} - two) & ~std::size_t{pickNone}, direct.entries[index]};
}

#if defined(__SSE2__)
// The last character the direct run wrote (`in` kNone: none), and where its input ended.
struct LastWritten {
    std::size_t in = Cluster::kNone;
    std::size_t end = 0;
    char* out = nullptr;
    char32_t base = 0;
    bool joinable = false;
    bool question = false;  // written as a '?'
    bool invalid = false;   // a byte that is no UTF-8
};

// Where the direct run stopped, and the last character it wrote.
struct RunEnd {
    std::size_t at = 0;
    char* out = nullptr;
    LastWritten last;
    std::uint64_t questions = 0;  // characters written as '?'
    std::uint64_t strays = 0;     // bytes that are no UTF-8, kept as they are
};

inline std::uint64_t maskOf(__m128i a, __m128i b, __m128i c, __m128i d) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
}

// The ASCII from `from`, `size` bytes (at most 64), stored in blocks of 32: the few past the
// end are overwritten by what follows.
inline void copyAscii(char* to, const char* from, std::size_t size) {
    const auto store32 = [](char* t, const char* f) {
        const auto* const in = reinterpret_cast<const __m128i*>(f);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_loadu_si128(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t) + 1, _mm_loadu_si128(in + 1));
    };
    store32(to, from);
    if (size > 32) store32(to + 32, from + 32);
}

// Sixteen bytes with each 1A made a byte from 80 up: where a run of ASCII stops is then its
// high bit.
inline __m128i stopsIn(__m128i chunk) { return _mm_or_si128(chunk, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(kSUB))); }

// A direct character's written form for the blocks, where `length` bytes of input start it;
// `size` 1 to 4, else (0) it is not taken there.
struct alignas(8) BlockEntry {
    char bytes[kMostBytesPerCharacter] = {};
    std::uint8_t size = 0;
    std::uint8_t length = 0;
    std::uint8_t question = 0;  // a '?' for a character with nothing near
};

// The three-byte characters the blocks take, by lead and second bytes: Latin letters with
// further accents (Vietnamese), punctuation and arrows, box drawing and blocks.
struct ThreeByteRange {
    unsigned lead, firstSecond, seconds;
};
constexpr ThreeByteRange kThreeByteRanges[] = {{0xE1, 0xB8, 4}, {0xE2, 0x80, 8}, {0xE2, 0x94, 4}};

// The blocks' tables. `index` is looked up by a character's first four bytes `w` (lead first) as
// w & 3F3F, the low six bits of its second byte and of its lead: the entry of a two-byte
// character (any, C2 to DF) in `out`, or for a three-byte range's lead and second byte where
// that one's 64 entries begin, with 3F in the upper half to add the third byte's low six bits.
// Every other pair finds entry 0, which is not taken. The bytes' shape (continuation bytes
// where a lead wants them, and nowhere else) is checked before, a block at once.
struct BlockTables {
    static constexpr unsigned kTwoByteLeads = 0xE0 - kFirstTwoByteLead;
    static constexpr std::size_t kTwoByteEntries = kTwoByteLeads * 64;
    static constexpr std::size_t kThreeByteSeconds = [] {
        std::size_t seconds = 0;
        for (const ThreeByteRange& range : kThreeByteRanges) seconds += range.seconds;
        return seconds;
    }();
    std::array<std::uint32_t, 0x4000> index{};
    std::array<BlockEntry, 1 + kTwoByteEntries + kThreeByteSeconds * 64> out{};
};

// Filled in place, once: the tables start as zeros that no run pays to write.
const BlockTables& blockTables(const DirectBytes& direct) {
    static BlockTables tables;
    static const bool filled = [&direct] {
        // What the longer way writes, where that is one to four bytes or a '?'.
        const auto outOf = [&](std::size_t entry, char32_t character, std::uint8_t length) {
            const Resolved found = resolve(character, direct);
            BlockEntry& block = tables.out[entry];
            block.length = length;
            if (found.fate == Fate::Byte || found.fate == Fate::Written) {
                std::memcpy(block.bytes, found.written.bytes, kMostBytesPerCharacter);
                block.size = found.written.size;
            } else if (found.fate == Fate::Question) {
                block.bytes[0] = '?';
                block.size = 1;
                block.question = 1;
            }
        };
        std::size_t entry = 1;
        for (unsigned lead = kFirstTwoByteLead; lead < kFirstTwoByteLead + BlockTables::kTwoByteLeads; ++lead) {
            for (unsigned second = 0; second < 64; ++second, ++entry) {
                tables.index[second << 8 | (lead & 0x3F)] = static_cast<std::uint32_t>(entry);
                outOf(entry, (lead & 0x1Fu) << 6 | second, 2);
            }
        }
        for (const ThreeByteRange& range : kThreeByteRanges) {
            for (unsigned second = range.firstSecond; second < range.firstSecond + range.seconds; ++second) {
                tables.index[(second & 0x3F) << 8 | (range.lead & 0x3F)] = static_cast<std::uint32_t>(entry) | 0x3F0000;
                for (unsigned third = 0; third < 64; ++third, ++entry) {
                    outOf(entry, (range.lead & 0x0Fu) << 12 | (second & 0x3Fu) << 6 | third, 3);
                }
            }
        }
        return true;
    }();
    static_cast<void>(filled);
    return tables;
}

// A block of 64 bytes as four vectors.
struct Block64 {
    __m128i a, b, c, d;
};

[[gnu::always_inline]] inline Block64 loadBlock(const char* at) {
    const auto* const from = reinterpret_cast<const __m128i*>(at);
    return {_mm_loadu_si128(from), _mm_loadu_si128(from + 1), _mm_loadu_si128(from + 2), _mm_loadu_si128(from + 3)};
}

// The lead bytes of a block that holds bytes from 80 up in the shape of the characters taken
// here (continuation bytes where its leads want them and nowhere else), as a mask; false for
// any other shape.
[[gnu::always_inline]] inline bool leadsInShape(const Block64& block, std::uint64_t& starts) {
    const __m128i belowLeads = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i belowThree = _mm_set1_epi8(static_cast<char>(0xDF));
    const std::uint64_t high = maskOf(block.a, block.b, block.c, block.d);
    // Continuation bytes (80-BF) are below C0 as signed bytes; every other high byte leads,
    // from E0 up two of them (F0-FF start no character taken here), below it one.
    const std::uint64_t continuing = maskOf(_mm_cmplt_epi8(block.a, belowLeads), _mm_cmplt_epi8(block.b, belowLeads),
                                            _mm_cmplt_epi8(block.c, belowLeads), _mm_cmplt_epi8(block.d, belowLeads));
    // (Above DF as signed bytes: E0-FF, and ASCII.)
    const std::uint64_t three = maskOf(_mm_cmpgt_epi8(block.a, belowThree), _mm_cmpgt_epi8(block.b, belowThree),
                                       _mm_cmpgt_epi8(block.c, belowThree), _mm_cmpgt_epi8(block.d, belowThree)) & high;
    starts = high & ~continuing;
    return ((starts << 1) | (three << 2)) == continuing;
}

// Whether no byte of a block that is out of shape starts a sequence that may be UTF-8: no lead
// (C2 to F4) has a continuation byte after it, the block's last byte and the one `after` it
// included. Its bytes from 80 up (`high`) are then each a byte that is no UTF-8, kept as it is:
// text in the PC set's own bytes read as UTF-8.
[[gnu::always_inline]] inline bool noSequenceStarts(const Block64& block, unsigned char after, std::uint64_t& high) {
    const __m128i belowLeads = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i belowFirst = _mm_set1_epi8(static_cast<char>(0xC2)), pastLast = _mm_set1_epi8(static_cast<char>(0xF4));
    // As signed bytes: continuation bytes are below C0; leads from C2 to F4 lie between.
    const auto leadsIn = [&](__m128i x) { return _mm_andnot_si128(_mm_cmplt_epi8(x, belowFirst), _mm_cmplt_epi8(x, _mm_add_epi8(pastLast, _mm_set1_epi8(1)))); };
    high = maskOf(block.a, block.b, block.c, block.d);
    const std::uint64_t continuing = maskOf(_mm_cmplt_epi8(block.a, belowLeads), _mm_cmplt_epi8(block.b, belowLeads),
                                            _mm_cmplt_epi8(block.c, belowLeads), _mm_cmplt_epi8(block.d, belowLeads));
    const std::uint64_t leads = maskOf(leadsIn(block.a), leadsIn(block.b), leadsIn(block.c), leadsIn(block.d));
    return ((leads << 1) & continuing) == 0 && ((leads >> 63) == 0 || (after & 0xC0) != 0x80);
}

// The characters whose leads are `leads` in the block at `base`, each after the ASCII before
// it, their written forms found by two look-ups; false at the first one not taken here.
[[gnu::always_inline]] inline bool takeLeads(const char* in, std::size_t base, std::uint64_t leads, std::size_t& at, char*& out,
                                             const BlockTables& tables, std::size_t& lastLead, const BlockEntry*& lastEntry,
                                             std::uint64_t& questions) {
    const char* const block = in + base;
    for (; leads != 0; leads &= leads - 1) {
        const auto lead = static_cast<unsigned>(std::countr_zero(leads));
        std::uint32_t w;
        std::memcpy(&w, block + lead, sizeof w);  // x86: the lead is the low byte
        const std::uint32_t entry = tables.index[w & 0x3F3F];
        const BlockEntry& written = tables.out[(entry & 0xFFFF) + ((w >> 16) & (entry >> 16))];
        // Read before the stores, which the compiler cannot tell from the table.
        const unsigned writtenSize = written.size, length = written.length;
        if (writtenSize - 1u >= kMostBytesPerCharacter) return false;
        const std::size_t ascii = base + lead - at;
        copyAscii(out, in + at, ascii);
        out += ascii;
        std::memcpy(out, written.bytes, kMostBytesPerCharacter);
        out += writtenSize;
        questions += written.question;
        lastLead = base + lead;
        lastEntry = &written;
        at = lastLead + length;
    }
    return true;
}

// Blocks of 64 bytes for text with an accented letter or a dash every few words: the block's
// shape is checked at once and its lead bytes are taken one after the other, so that neither
// the length of the ASCII between characters nor the kind of each is a branch to guess. Stops
// at a block's start before a 1A or a block out of shape, at a character's start before one
// not taken, or near the end of the bytes or of the room. The sixteen-byte loop goes on from
// there. A block where no byte starts a sequence is kept as it is, its bytes from 80 up counted
// in `strays`. Only the last lead and its entry are kept on the way (or where the last kept
// block ended); '?' are counted in `questions`.
[[gnu::always_inline]] inline std::size_t takeBlocks(const char* in, std::size_t at, std::size_t size, char*& outRef,
                                                     const char* outEnd, const DirectBytes& direct, LastWritten& last,
                                                     std::uint64_t& questions, std::uint64_t& strays) {
    // Past a block: 64 bytes for the ASCII after its last lead, and room for twice its bytes.
    constexpr std::size_t kReach = 128;
    constexpr std::ptrdiff_t kRoom = 256;
    // The leads of the block's last two bytes are left to the next, which sees all they want.
    constexpr std::size_t kTaken = 62;
    constexpr std::uint64_t kTakenLeads = (std::uint64_t{1} << kTaken) - 1;
    const BlockTables& tables = blockTables(direct);
    char* out = outRef;
    std::size_t lastLead = Cluster::kNone;
    const BlockEntry* lastEntry = nullptr;
    std::size_t keptEnd = Cluster::kNone;  // the end of the last block kept as it is, if nothing came after it
    char* keptOut = nullptr;
    const __m128i sub = _mm_set1_epi8(kSUB);
    while (at + kReach <= size && outEnd - out >= kRoom) {
        // A block starts where the last one's characters ended.
        const std::size_t base = at;
        const Block64 block = loadBlock(in + base);
        const __m128i subs = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block.a, sub), _mm_cmpeq_epi8(block.b, sub)),
                                          _mm_or_si128(_mm_cmpeq_epi8(block.c, sub), _mm_cmpeq_epi8(block.d, sub)));
        const __m128i any = _mm_or_si128(_mm_or_si128(block.a, block.b), _mm_or_si128(block.c, block.d));
        std::uint64_t starts = 0, high = 0;
        const bool ascii = _mm_movemask_epi8(_mm_or_si128(any, subs)) == 0;
        if (!ascii && _mm_movemask_epi8(subs) != 0) break;  // a 1A
        const bool asItIs = !ascii && !leadsInShape(block, starts);
        if (asItIs && !noSequenceStarts(block, static_cast<unsigned char>(in[base + 64]), high)) break;  // another shape
        if (ascii || asItIs) {
            auto* const to = reinterpret_cast<__m128i*>(out);
            _mm_storeu_si128(to, block.a);
            _mm_storeu_si128(to + 1, block.b);
            _mm_storeu_si128(to + 2, block.c);
            _mm_storeu_si128(to + 3, block.d);
            out += 64;
            at += 64;
            if (asItIs) {
                strays += static_cast<std::uint64_t>(std::popcount(high));
                lastEntry = nullptr;
                keptEnd = at;
                keptOut = out;
            }
            continue;
        }
        if (!takeLeads(in, base, starts & kTakenLeads, at, out, tables, lastLead, lastEntry, questions)) break;
        if (lastEntry != nullptr) keptEnd = Cluster::kNone;
        const std::size_t blockEnd = base + kTaken;
        if (at < blockEnd) {
            copyAscii(out, in + at, blockEnd - at);
            out += blockEnd - at;
            at = blockEnd;
        }
    }
    if (keptEnd != Cluster::kNone) {
        // Only ASCII, byte for byte, came after the kept block's last byte.
        const auto byte = static_cast<unsigned char>(in[keptEnd - 1]);
        last = LastWritten{keptEnd - 1, keptEnd, keptOut - 1, byte, byte < 0x80, false, byte >= 0x80};
    } else if (lastEntry != nullptr) {
        const auto lead = static_cast<unsigned char>(in[lastLead]), second = static_cast<unsigned char>(in[lastLead + 1]);
        const char32_t character = lastEntry->length == 2 ? static_cast<char32_t>((lead & 0x1Fu) << 6 | (second & 0x3Fu))
                                                         : (lead & 0x0Fu) << 12 | (second & 0x3Fu) << 6 | (static_cast<unsigned char>(in[lastLead + 2]) & 0x3Fu);
        const std::size_t end = lastLead + lastEntry->length;
        // Only ASCII, byte for byte, came after it.
        last = LastWritten{lastLead, end, out - (at - end) - lastEntry->size, character, lastEntry->size == 1, lastEntry->question != 0, false};
    }
    outRef = out;
    return at;
}

// The direct run, for most text: runs of ASCII (but 1A), and characters of two bytes below U+0300
// or of three from U+2000 to U+21FF whose direct entry writes one to four bytes, in blocks of 64
// and then, near the end or before what stopped the blocks, sixteen bytes at a time. No mark,
// joiner or flag is among them, and each leaves the state clear, so only the last one written
// is kept. Stops before anything else, or near the end of the bytes or of the room.
RunEnd directRun(const char* in, std::size_t at, std::size_t size, char* out, const char* outEnd, const DirectBytes& direct) {
    // Kept in a local, not in the result, which is memory.
    LastWritten last;
    last.end = at;
    std::uint64_t questions = 0, strays = 0;
    at = takeBlocks(in, at, size, out, outEnd, direct, last, questions, strays);
    // Past the chunk's last stop there are still two bytes to read and room for a character.
    while (at + 18 <= size && outEnd - out >= static_cast<std::ptrdiff_t>(16 + kMostBytesPerCharacter)) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        const auto stops = static_cast<unsigned>(_mm_movemask_epi8(stopsIn(chunk)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
        const std::size_t ascii = stops == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(stops));
        at += ascii;
        out += ascii;
        if (stops == 0) continue;
        const DirectCharacter found = directCharacterAt(static_cast<unsigned char>(in[at]), static_cast<unsigned char>(in[at + 1]),
                                    static_cast<unsigned char>(in[at + 2]), direct);
        if (found.length == 0) break;
        const Written& written = direct.written[found.byte];
        // One to four bytes: not a character that vanishes, nor one that goes the longer way.
        if (written.size - 1u >= kMostBytesPerCharacter) break;
        std::memcpy(out, written.bytes, kMostBytesPerCharacter);
        last = LastWritten{at, at + found.length, out, found.character, written.size == 1, false, false};
        at += found.length;
        out += written.size;
    }
    // ASCII after that character: the last of it is the last character.
    if (at > last.end) last = LastWritten{at - 1, at, out - 1, static_cast<unsigned char>(in[at - 1]), true, false, false};
    return {at, out, last, questions, strays};
}
#endif

// One call's work: where it stands in the input and in the room, the state the last character
// left, and that character, which a mark may still join.
struct Decoding {
    const char* in;
    std::size_t size;
    std::size_t at;
    char* out;
    char* outEnd;
    const DirectBytes& direct;
    CharsetCounts& counts;
    Utf8State now;
    Cluster cluster;

    bool hasRoom() const { return static_cast<std::size_t>(outEnd - out) >= kMostBytesPerCharacter; }
    unsigned char byteAt(std::size_t offset) const { return at + offset < size ? static_cast<unsigned char>(in[at + offset]) : 0; }

    // The character of `length` bytes at `at` written as its one `byte`: the last one now.
    void writeByte(char32_t character, unsigned char byte, std::size_t length) {
        cluster = Cluster{at, out, now, character, true, false, false};
        *out++ = static_cast<char>(byte);
        at += length;
        now = Utf8State{};
    }
    // The same written as `written` (one to four bytes), joinable where it is one byte.
    void write(char32_t character, const Written& written, std::size_t length) {
        cluster = Cluster{at, out, now, character, written.size == 1, false, false};
        std::memcpy(out, written.bytes, kMostBytesPerCharacter);
        out += written.size;
        at += length;
        now = Utf8State{};
    }
};

// A sequence at a lead byte: its length, whether it is whole and valid, and its character.
struct Sequence {
    std::size_t length = 1;
    bool valid = false;
    bool cutOff = false;  // its rest may come with the next input
    char32_t character = 0;
};

#if defined(__SSE2__)
// The direct run: ASCII and the characters with a direct entry, 64 and then 16 bytes at a time.
[[gnu::always_inline]] inline void takeDirectRun(Decoding& d) {
    const RunEnd run = directRun(d.in, d.at, d.size, d.out, d.outEnd, d.direct);
    if (const LastWritten& last = run.last; last.in != Cluster::kNone) {
        // The state before the last character is the one met here only if it was the first.
        d.cluster = Cluster{last.in, last.out, last.in == d.at ? d.now : Utf8State{}, last.base, last.joinable, last.question, last.invalid};
        d.now = Utf8State{last.question, false, false};
    }
    d.counts.notInPcSet += run.questions;
    d.counts.notUtf8 += run.strays;
    d.at = run.at;
    d.out = run.out;
}
#endif

// A run of ASCII without a 1A goes across as it is, as far as the room allows. (With SSE2 the
// direct run has taken every run with sixteen bytes to go.)
[[gnu::always_inline]] inline void takeAsciiRun(Decoding& d) {
    const std::size_t room = std::min(d.size - d.at, static_cast<std::size_t>(d.outEnd - d.out));
    const std::size_t run = asciiBeforeHighOrSub(d.in + d.at, room);
    if (run == 0) return;
    std::memcpy(d.out, d.in + d.at, run);
    d.out += run;
    d.at += run;
    // The run's last character is the one marks may still join; the state before an ASCII
    // character does not change what it becomes.
    d.cluster = Cluster{d.at - 1, d.out - 1, d.now, static_cast<unsigned char>(d.in[d.at - 1]), true, false, false};
    d.now = Utf8State{};
}

// The common characters taken at once where they have their own byte or a spelling (a mark
// after one still finds it as the last character); false for any other.
[[gnu::always_inline]] inline bool takeDirectCharacter(Decoding& d) {
    const DirectCharacter found = directCharacterAt(d.byteAt(0), d.byteAt(1), d.byteAt(2), d.direct);
    if (found.length == 0 || !d.hasRoom()) return false;
    const unsigned char byte = found.byte;
    if (byte >= 0x20) {
        d.writeByte(found.character, byte, found.length);
        return true;
    }
    if (byte == 0 || d.direct.written[byte].size == 0) return false;
    d.write(found.character, d.direct.written[byte], found.length);
    return true;
}

// The sequence at `at`, as far as its bytes fit one another.
Sequence readSequence(const Decoding& d, bool final) {
    const auto lead = static_cast<unsigned char>(d.in[d.at]);
    Sequence sequence;
    const std::size_t length = lead < 0x80 ? 1 : utf8SequenceLength(lead);
    std::size_t fitting = 1;
    while (fitting < length && d.at + fitting < d.size && utf8FitsAfter(lead, fitting, static_cast<unsigned char>(d.in[d.at + fitting]))) {
        ++fitting;
    }
    sequence.cutOff = length > 1 && fitting < length && d.at + fitting == d.size && !final;
    sequence.valid = length > 0 && fitting == length;
    sequence.length = length;
    sequence.character = lead;
    if (length > 1 && sequence.valid) {
        sequence.character = lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) sequence.character = (sequence.character << 6) | (static_cast<unsigned char>(d.in[d.at + i]) & 0x3F);
    }
    return sequence;
}

// The same, found once for each character of the Basic Multilingual Plane that a run meets
// (its lookups are binary searches, and text that goes this way repeats few characters). Kept
// for the run's one thread; DOS, whose data shares one 64 KiB segment, looks each time.
Resolved resolved(char32_t character, const DirectBytes& direct) {
#if defined(__SSE2__)
    if (character < 0x10000) {
        static std::array<Resolved, 0x10000> known;
        Resolved& entry = known[character];
        if (entry.fate == Fate::Unknown) entry = resolve(character, direct);
        return entry;
    }
#endif
    return resolve(character, direct);
}

// A mark: made one byte with the letter before where the set has both together, else nothing.
void takeMark(Decoding& d, char32_t mark, std::size_t length) {
    Cluster& cluster = d.cluster;
    const unsigned char composed = cluster.joinable ? composedByte(cluster.base, mark) : 0;
    if (composed != 0) {
        d.out = cluster.out;
        *d.out++ = static_cast<char>(composed);
        if (cluster.question) --d.counts.notInPcSet;
        cluster.joinable = cluster.question = false;
        d.now.lastWasQuestion = false;
    }
    d.at += length;
}

// A character with nothing near: a '?', unless it is a regional indicator's pair or a joiner
// takes it into the '?' before.
void writeQuestion(Decoding& d, const Sequence& sequence) {
    const bool regional = isRegionalIndicator(sequence.character);
    if (regional && d.now.flagOpen) {
        d.now.flagOpen = false;
    } else if (d.now.joinNext) {
        d.cluster = Cluster{d.at, d.out, d.now, sequence.character, false, false, false};
        d.now.joinNext = false;
        d.now.flagOpen = regional;
    } else {
        d.cluster = Cluster{d.at, d.out, d.now, sequence.character, true, true, false};
        *d.out++ = '?';
        ++d.counts.notInPcSet;
        d.now = Utf8State{true, false, regional};
    }
    d.at += sequence.length;
}

enum class SequenceEnd { Taken, Waiting, EndOfData };

// Any other sequence at `at`: a character of several bytes the longer way, or a single byte
// (ASCII, a control byte, or a byte that is no UTF-8, kept as it is), up to the 1A that ends
// the data.
SequenceEnd takeSequence(Decoding& d, bool final) {
    const Sequence sequence = readSequence(d, final);
    if (sequence.cutOff) return SequenceEnd::Waiting;  // the rest comes later
    if (sequence.valid && sequence.length > 1) {
        const Resolved found = resolved(sequence.character, d.direct);
        // What writes nothing needs no room.
        switch (found.fate) {
            case Fate::Vanishes:
                d.at += sequence.length;
                return SequenceEnd::Taken;
            case Fate::Joiner:
                d.now.joinNext = d.now.lastWasQuestion;
                d.at += sequence.length;
                return SequenceEnd::Taken;
            case Fate::Mark:
                takeMark(d, sequence.character, sequence.length);
                return SequenceEnd::Taken;
            default:
                break;
        }
        if (!d.hasRoom()) return SequenceEnd::Waiting;
        if (found.fate == Fate::Byte) {
            d.writeByte(sequence.character, static_cast<unsigned char>(found.written.bytes[0]), sequence.length);
        } else if (found.fate == Fate::Written) {
            d.write(sequence.character, found.written, sequence.length);
        } else {
            writeQuestion(d, sequence);
        }
        return SequenceEnd::Taken;
    }
    if (!d.hasRoom()) return SequenceEnd::Waiting;
    const auto lead = static_cast<unsigned char>(d.in[d.at]);
    d.cluster = Cluster{d.at, d.out, d.now, lead, sequence.valid, false, !sequence.valid};
    *d.out++ = static_cast<char>(lead);
    ++d.at;
    d.now = Utf8State{};
    if (!sequence.valid) ++d.counts.notUtf8;
    return lead == static_cast<unsigned char>(kSUB) ? SequenceEnd::EndOfData : SequenceEnd::Taken;
}

}  // namespace

DecodeStep decodeUtf8(const char* in, std::size_t size, char* out, std::size_t room, bool final, Utf8State& state,
                      CharsetCounts& counts) {
    Decoding d{in, size, 0, out, out + room, directBytes(), counts, state, Cluster{}};
    DecodeStep step;
    bool waiting = false;  // stopped early: for room, or at a sequence cut off at the end
    while (d.at < size) {
#if defined(__SSE2__)
        takeDirectRun(d);
        if (d.at == size) break;
#endif
        takeAsciiRun(d);
        if (d.at == size) break;
        // Then one character after another up to the next ASCII byte, which the runs take
        // faster: a word of Cyrillic or Greek, or bytes that are no UTF-8.
        SequenceEnd end = SequenceEnd::Taken;
        do {
            const auto lead = static_cast<unsigned char>(in[d.at]);
            // Only C2 to CB and E2 lead a direct character.
            const bool directLead = (lead - kFirstTwoByteLead < kTwoByteLeads) | (lead == kThreeByteLead);
            if (!directLead || !takeDirectCharacter(d)) end = takeSequence(d, final);
        } while (end == SequenceEnd::Taken && d.at < size && static_cast<unsigned char>(in[d.at]) >= 0x80);
        if (end == SequenceEnd::Taken) continue;
        waiting = end == SequenceEnd::Waiting;
        step.endOfData = end == SequenceEnd::EndOfData;
        break;
    }
    // Marks still to come may join the last character: unless this is the end, it waits with
    // them, when something before it is taken.
    const Cluster& cluster = d.cluster;
    if (!step.endOfData && (waiting || !final) && cluster.in != Cluster::kNone && cluster.in > 0) {
        d.at = cluster.in;
        d.out = cluster.out;
        d.now = cluster.state;
        if (cluster.question) --counts.notInPcSet;
        if (cluster.invalid) --counts.notUtf8;
    }
    state = d.now;
    step.consumed = d.at;
    step.produced = static_cast<std::size_t>(d.out - out);
    return step;
}

std::string decodeUtf8Text(std::string_view text, CharsetCounts& counts) {
    // A character of two bytes may become three ("(c)"), none more than that per byte.
    std::string decoded(text.size() * 3 / 2 + kMostBytesPerCharacter, '\0');
    Utf8State state;
    const DecodeStep step = decodeUtf8(text.data(), text.size(), decoded.data(), decoded.size(), true, state, counts);
    decoded.resize(step.produced);
    return decoded;
}

}  // namespace tolmex
