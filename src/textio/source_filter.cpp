#include "textio/source_filter.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/byte_scans.hpp"

namespace tolmex {

namespace {
constexpr char kSUB = '\x1A';

// Control bytes that have no role in the text: 01-1F but tab, line feed, form feed, 0D and 1A,
// and 7F. 00 keeps its role of ending a line.
constexpr std::array<bool, 256> kRemoved = [] {
    std::array<bool, 256> removed{};
    for (int byte = 0x01; byte < 0x20; ++byte) removed[static_cast<std::size_t>(byte)] = true;
    for (const int kept : {0x09, 0x0A, 0x0C, 0x0D, 0x1A}) removed[static_cast<std::size_t>(kept)] = false;
    removed[0x7F] = true;
    return removed;
}();
// Where the filter must look closer: a byte to remove, or 1A, the end of the data.
bool isStop(char byte) { return kRemoved[static_cast<unsigned char>(byte)] || byte == kSUB; }
}  // namespace

// The bytes are decoded (and rid of codes) straight into the reader's buffer, as far as the room
// there goes. A reader that asks for fewer bytes than one character can become is served from a
// small spill, which is emptied first whatever the next read asks for.
std::size_t FilteredSource::read(char* destination, std::size_t capacity, bool& failed) {
    if (capacity >= kMostBytesPerCharacter && spillStart_ == spillEnd_) return readInto(destination, capacity, failed);
    if (spillStart_ == spillEnd_) {
        spillStart_ = 0;
        spillEnd_ = readInto(spill_, sizeof spill_, failed);
    }
    const std::size_t count = std::min(capacity, spillEnd_ - spillStart_);
    std::memcpy(destination, spill_ + spillStart_, count);
    spillStart_ += count;
    return count;
}

std::size_t FilteredSource::readInto(char* destination, std::size_t capacity, bool& failed) {
    for (;;) {
        if (waiting() == 0) {
            if (ended_ || (innerEnded_ && decided_)) return 0;
            if (passThrough_) return inner_.read(destination, capacity, failed);
            // Bytes as they are, only rid of codes: read straight into the reader's buffer.
            if (decided_ && !decoding_) {
                std::size_t produced = inner_.read(destination, capacity, failed);
                if (failed) return 0;
                if (produced == 0) {
                    innerEnded_ = true;
                    return 0;
                }
                produced = removeCodes(destination, produced, ended_, counts_.codesRemoved);
                if (produced > 0) return produced;
                continue;
            }
        }
        // A sequence may be cut at the end of what waits, marks may follow it (and the mark
        // needs its three bytes): more is read first, unless the source is done.
        if (!innerEnded_ && waiting() < kLookahead) {
            if (!refill(failed)) return 0;
            continue;
        }
        if (!decided_) decideOnMark();
        const std::size_t take = std::min(waiting(), capacity);
        const char* const in = input_ + inStart_;
        std::size_t produced = 0;
        if (decoding_) {
            // All that waits is offered; the decoder stops where the room does.
            const DecodeStep step = decodeUtf8(in, waiting(), destination, capacity, innerEnded_, utf8_, counts_.charset);
            produced = step.produced;
            inStart_ += step.consumed;
            ended_ = step.endOfData;
        } else {
            // Bytes as they are: where codes are removed, that also finds the end mark.
            std::memcpy(destination, in, take);
            produced = take;
            inStart_ += take;
        }
        if (filters_.removeCodes) produced = removeCodes(destination, produced, ended_, counts_.codesRemoved);
        // Past the end of the data nothing more is handed over.
        if (ended_) inStart_ = inEnd_;
        if (produced > 0) return produced;
    }
}

bool FilteredSource::refill(bool& failed) {
    // What waits (a cut sequence, or the start before the mark is decided) moves to the front.
    std::memmove(input_, input_ + inStart_, waiting());
    inEnd_ -= inStart_;
    inStart_ = 0;
    const std::size_t got = inner_.read(input_ + inEnd_, readSize_ - inEnd_, failed);
    if (failed) return false;
    if (got == 0) innerEnded_ = true;
    inEnd_ += got;
    return true;
}

// The mark decides only where the charset is left to the source.
void FilteredSource::decideOnMark() {
    const bool marked = waiting() >= sizeof kMark && std::memcmp(input_ + inStart_, kMark, sizeof kMark) == 0;
    decoding_ = filters_.charset == Charset::Utf8 || (filters_.charset == Charset::Default && marked);
    if (decoding_ && marked) inStart_ += sizeof kMark;
    // Bytes as they are and nothing to remove: the rest of the source needs no filter.
    passThrough_ = !decoding_ && !filters_.removeCodes;
    decided_ = true;
}

namespace {
// The first byte to remove, or 1A, among the sixteen at `block`; -1 if none.
long stopIn16(const char* bytes, std::size_t block) {
    for (std::uint32_t candidates = controlOrDeleteMask16(bytes + block); candidates != 0; candidates &= candidates - 1) {
        const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(candidates));
        if (isStop(bytes[at])) return static_cast<long>(at);
    }
    return -1;
}

#if defined(__SSE2__)
// Sixteen bytes, 0 exactly at the suspects: control bytes but line feeds, and 7F. Ruling out
// the line feeds at once lets clean prose pass 64 bytes at a time. Once an exclusive or has
// made the line feed 0, the other control bytes are 1 to 1F: take one away, then 1E more
// without going below 0, and they alone are 0.
inline __m128i zeroAtSuspects(const char* bytes) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i lineFeedZero = _mm_xor_si128(chunk, _mm_set1_epi8('\n'));
    const __m128i control = _mm_subs_epu8(_mm_sub_epi8(lineFeedZero, _mm_set1_epi8(1)), _mm_set1_epi8(0x1E));
    return _mm_min_epu8(control, _mm_xor_si128(chunk, _mm_set1_epi8(0x7F)));
}
#endif

// Where the first byte to remove, or 1A, stands; `size` if none does.
std::size_t firstStop(const char* bytes, std::size_t size) {
    std::size_t block = 0;
#if defined(__SSE2__)
    for (; block + 64 <= size; block += 64) {
        const __m128i least = _mm_min_epu8(_mm_min_epu8(zeroAtSuspects(bytes + block), zeroAtSuspects(bytes + block + 16)),
                                           _mm_min_epu8(zeroAtSuspects(bytes + block + 32), zeroAtSuspects(bytes + block + 48)));
        const __m128i suspects = _mm_cmpeq_epi8(least, _mm_setzero_si128());
        if (_mm_movemask_epi8(suspects) == 0) continue;
        for (std::size_t sixteen = block; sixteen < block + 64; sixteen += 16) {
            const long at = stopIn16(bytes, sixteen);
            if (at >= 0) return static_cast<std::size_t>(at);
        }
    }
#endif
    for (; block + 16 <= size; block += 16) {
        const long at = stopIn16(bytes, block);
        if (at >= 0) return static_cast<std::size_t>(at);
    }
    for (; block < size; ++block) {
        if (isStop(bytes[block])) return block;
    }
    return size;
}
}  // namespace

std::size_t removeCodes(char* bytes, std::size_t size, bool& ended, std::uint64_t& removed) {
    std::size_t kept = firstStop(bytes, size);
    // From one stop to the next, the clean text between moves down over what was removed.
    for (std::size_t at = kept; at < size;) {
        if (bytes[at] == kSUB) {
            bytes[kept++] = kSUB;
            ended = true;
            break;
        }
        ++removed;
        ++at;
        const std::size_t clean = firstStop(bytes + at, size - at);
        std::memmove(bytes + kept, bytes + at, clean);
        kept += clean;
        at += clean;
    }
    return kept;
}

}  // namespace tolmex
