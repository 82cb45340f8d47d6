#include "textio/utf8_decoder.hpp"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/cp437.hpp"

namespace tolmex {

namespace {
constexpr char kSUB = '\x1A';
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

bool holdsSub(std::uint64_t word) {
    const std::uint64_t x = word ^ (kOnes * 0x1A);
    return ((x - kOnes) & ~x & kHighBits) != 0;
}

// The PC byte of each character below U+2600 that has a glyph at 80-FF (0: none), looked up
// directly: accents, Greek, punctuation and the box and block characters all lie below it.
constexpr char32_t kTableEnd = 0x2600;
const std::array<unsigned char, kTableEnd>& pcByteTable() {
    static const std::array<unsigned char, kTableEnd> table = [] {
        std::array<unsigned char, kTableEnd> bytes{};
        for (int byte = 0x80; byte < 0x100; ++byte) {
            const char32_t glyph = cp437Glyph(static_cast<unsigned char>(byte));
            if (glyph < kTableEnd) bytes[glyph] = static_cast<unsigned char>(byte);
        }
        return bytes;
    }();
    return table;
}

// Writes what `character` becomes in the PC set; returns the byte count (0 to 3).
std::size_t pcBytesFor(char32_t character, char* out, CharsetCounts& counts) {
    static const std::array<unsigned char, kTableEnd>& table = pcByteTable();
    if (character < kTableEnd && table[character] != 0) {
        out[0] = static_cast<char>(table[character]);
        return 1;
    }
    switch (character) {
        case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x00B4:
            out[0] = '\'';
            return 1;
        case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033:
            out[0] = '"';
            return 1;
        case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:
            out[0] = '-';
            return 1;
        case 0x2026:
            std::memcpy(out, "...", 3);
            return 3;
        case 0x2022:
            out[0] = '\xF9';
            return 1;
        case 0x202F: case 0x205F:
            out[0] = ' ';
            return 1;
        case 0x200B: case 0xFEFF: case 0x00AD:
            return 0;
        default:
            break;
    }
    if (character >= 0x2000 && character <= 0x200A) {
        out[0] = ' ';
        return 1;
    }
    // Outside the set, or with a glyph only at 01-1F or 7F, where the host and the terminal
    // take those bytes as commands.
    ++counts.notInPcSet;
    out[0] = '?';
    return 1;
}

}  // namespace

std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool utf8FitsAfter(unsigned char lead, std::size_t position, unsigned char byte) {
    unsigned char low = 0x80, high = 0xBF;
    if (position == 1) {
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    return byte >= low && byte <= high;
}

DecodeStep decodeUtf8(const char* in, std::size_t size, char* out, bool final, CharsetCounts& counts) {
    DecodeStep step;
    std::size_t at = 0;
    char* const start = out;
    while (at < size) {
#if defined(__SSE2__)
        // Runs of ASCII without a 1A go across sixty-four bytes at a time, then sixteen.
        const __m128i sub = _mm_set1_epi8(kSUB);
        const auto stopsIn = [&sub](__m128i chunk) { return _mm_or_si128(chunk, _mm_cmpeq_epi8(chunk, sub)); };
        while (at + 64 <= size) {
            const auto* const from = reinterpret_cast<const __m128i*>(in + at);
            const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1);
            const __m128i c = _mm_loadu_si128(from + 2), d = _mm_loadu_si128(from + 3);
            const __m128i stops = _mm_or_si128(_mm_or_si128(stopsIn(a), stopsIn(b)), _mm_or_si128(stopsIn(c), stopsIn(d)));
            if (_mm_movemask_epi8(stops) != 0) break;
            auto* const to = reinterpret_cast<__m128i*>(out);
            _mm_storeu_si128(to, a);
            _mm_storeu_si128(to + 1, b);
            _mm_storeu_si128(to + 2, c);
            _mm_storeu_si128(to + 3, d);
            out += 64;
            at += 64;
        }
        while (at + 16 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
            const int stops = _mm_movemask_epi8(stopsIn(chunk));
            // The whole chunk is stored; only the ASCII before the first stop counts. The output
            // never runs ahead of the input, so the room is there.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
            const int ascii = stops == 0 ? 16 : std::countr_zero(static_cast<unsigned>(stops));
            out += ascii;
            at += static_cast<std::size_t>(ascii);
            if (stops != 0) break;
        }
#endif
        while (at + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, in + at, 8);
            if ((word & kHighBits) != 0 || holdsSub(word)) break;
            std::memcpy(out, &word, 8);
            out += 8;
            at += 8;
        }
        if (at == size) break;
        const auto lead = static_cast<unsigned char>(in[at]);
        if (lead < 0x80) {
            *out++ = static_cast<char>(lead);
            ++at;
            if (lead == static_cast<unsigned char>(kSUB)) {
                step.endOfData = true;
                break;
            }
            continue;
        }
        const std::size_t length = utf8SequenceLength(lead);
        std::size_t fitting = 1;
        while (fitting < length && at + fitting < size && utf8FitsAfter(lead, fitting, static_cast<unsigned char>(in[at + fitting]))) {
            ++fitting;
        }
        if (length > 0 && fitting < length && at + fitting == size && !final) break;  // the rest comes later
        if (length == 0 || fitting < length) {
            *out++ = static_cast<char>(lead);
            ++counts.notUtf8;
            ++at;
            continue;
        }
        char32_t character = lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) character = (character << 6) | (static_cast<unsigned char>(in[at + i]) & 0x3F);
        out += pcBytesFor(character, out, counts);
        at += length;
    }
    step.consumed = at;
    step.produced = static_cast<std::size_t>(out - start);
    return step;
}

std::string decodeUtf8Text(std::string_view text, CharsetCounts& counts) {
    std::string decoded(text.size(), '\0');
    const DecodeStep step = decodeUtf8(text.data(), text.size(), decoded.data(), true, counts);
    decoded.resize(step.produced);
    return decoded;
}

}  // namespace tolmex
