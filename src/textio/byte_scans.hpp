#pragma once

// Scans and copies of bytes 16 at a time (SSE2, or a portable form): control bytes, runs of one
// byte, bytes from 80 up, and copies that stop at them.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolmex {

// Which of up to 16 bytes are control bytes (below 20h): bit i stands for bytes[i]. The reader
// finds every byte that matters to it (0A, 0D, 1A, 00, tab, form feed) among these in one pass.
inline std::uint32_t controlMaskPortable(const char* bytes, std::size_t count) {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (static_cast<unsigned char>(bytes[i]) < 0x20) mask |= std::uint32_t{1} << i;
    }
    return mask;
}

#if defined(__SSE2__)
// A byte minus 1Fh, saturated, is 0 exactly for the control bytes.
inline std::uint32_t controlMaskOf(__m128i chunk) {
    const __m128i zero = _mm_setzero_si128();
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(chunk, _mm_set1_epi8(0x1F)), zero)));
}
#endif

// Sixteen bytes: the vector form where the processor has it.
inline std::uint32_t controlMask16(const char* bytes) {
#if defined(__SSE2__)
    return controlMaskOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
#else
    return controlMaskPortable(bytes, 16);
#endif
}

// How many of the first `limit` bytes are `byte`, counted from the start: sixteen at a time.
inline std::size_t countLeading(const char* bytes, std::size_t limit, char byte) {
    std::size_t count = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(byte);
    for (; count + 16 <= limit; count += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + count));
        const auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
        if (same != 0xFFFF) return count + static_cast<std::size_t>(std::countr_zero(~same));
    }
#endif
    while (count < limit && bytes[count] == byte) ++count;
    return count;
}

// The same where the 16 bytes past `limit` may be read: a short tail takes one look, not a loop.
inline std::size_t countLeadingInRoom(const char* bytes, std::size_t limit, char byte) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(byte);
    for (std::size_t count = 0; count < limit; count += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + count));
        const auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
        if (same != 0xFFFF) return std::min(limit, count + static_cast<std::size_t>(std::countr_zero(~same)));
    }
    return limit;
#else
    return countLeading(bytes, limit, byte);
#endif
}

// Which of sixteen bytes are control bytes or 7F.
inline std::uint32_t controlOrDeleteMask16(const char* bytes) {
#if defined(__SSE2__)
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return controlMaskOf(chunk) | static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x7F))));
#else
    std::uint32_t mask = controlMaskPortable(bytes, 16);
    for (std::size_t i = 0; i < 16; ++i) {
        if (bytes[i] == '\x7F') mask |= std::uint32_t{1} << i;
    }
    return mask;
#endif
}

// How many of the `size` bytes from the start are ASCII other than 1A: 64 at a look where the
// processor has vectors, else one at a time (DOS, where code room counts more than the time).
inline std::size_t asciiBeforeHighOrSub(const char* bytes, std::size_t size) {
    std::size_t at = 0;
#if defined(__SSE2__)
    // A 1A made a byte from 80 up: where the run stops is then the first high bit.
    const __m128i sub = _mm_set1_epi8(0x1A);
    const auto stopsIn = [&sub](const char* from) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        return _mm_or_si128(chunk, _mm_cmpeq_epi8(chunk, sub));
    };
    while (at + 64 <= size) {
        const __m128i any = _mm_or_si128(_mm_or_si128(stopsIn(bytes + at), stopsIn(bytes + at + 16)),
                                         _mm_or_si128(stopsIn(bytes + at + 32), stopsIn(bytes + at + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
        at += 64;
    }
    for (; at + 16 <= size; at += 16) {
        const auto stops = static_cast<unsigned>(_mm_movemask_epi8(stopsIn(bytes + at)));
        if (stops != 0) return at + static_cast<std::size_t>(std::countr_zero(stops));
    }
#endif
    while (at < size && static_cast<unsigned char>(bytes[at]) < 0x80 && bytes[at] != '\x1A') ++at;
    return at;
}

// Which of sixteen bytes are from 80 up.
inline std::uint32_t highMask16(const char* bytes) {
#if defined(__SSE2__)
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))));
#else
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) mask |= std::uint32_t{1} << i;
    }
    return mask;
#endif
}

// From `at`, past the blocks of sixteen (within `room`) that hold no control byte and, while
// `watching`, no byte from 80 up, to the first one in the block that does; `at` itself where the
// processor has no vectors (DOS: its caller looks at each byte).
inline std::size_t pastPlainBlocks(const char* from, std::size_t at, std::size_t room, bool watching) {
#if defined(__SSE2__)
    while (at + 16 <= room) {
        const std::uint32_t candidates = controlMask16(from + at) | (watching ? highMask16(from + at) : 0);
        if (candidates != 0) return at + static_cast<std::size_t>(std::countr_zero(candidates));
        at += 16;
    }
#else
    static_cast<void>(from);
    static_cast<void>(room);
    static_cast<void>(watching);
#endif
    return at;
}

// Copies `from` to `to` up to its first control byte, 16 bytes at a time and at most `blocks`
// blocks of 16, and returns that byte's offset, or 16 * blocks when there is none. Both sides
// must have 16 * blocks bytes of room: bytes after the control byte may be copied too.
inline std::size_t copyBeforeControlPortable(const char* from, char* to, std::size_t blocks) {
    for (std::size_t offset = 0; offset < 16 * blocks; offset += 16) {
        std::memcpy(to + offset, from + offset, 16);
        const std::uint32_t controls = controlMaskPortable(from + offset, 16);
        if (controls != 0) return offset + static_cast<std::size_t>(std::countr_zero(controls));
    }
    return 16 * blocks;
}

inline std::size_t copyBeforeControl(const char* from, char* to, std::size_t blocks) {
#if defined(__SSE2__)
    for (std::size_t offset = 0; offset < 16 * blocks; offset += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + offset));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + offset), chunk);
        const std::uint32_t controls = controlMaskOf(chunk);
        if (controls != 0) return offset + static_cast<std::size_t>(std::countr_zero(controls));
    }
    return 16 * blocks;
#else
    return copyBeforeControlPortable(from, to, blocks);
#endif
}

// The same, stopping also at the first byte from 80 up: one signed comparison finds both.
inline std::size_t copyBeforeControlOrHighPortable(const char* from, char* to, std::size_t blocks) {
    for (std::size_t offset = 0; offset < 16 * blocks; offset += 16) {
        std::memcpy(to + offset, from + offset, 16);
        for (std::size_t i = 0; i < 16; ++i) {
            const auto byte = static_cast<unsigned char>(from[offset + i]);
            if (byte < 0x20 || byte >= 0x80) return offset + i;
        }
    }
    return 16 * blocks;
}

inline std::size_t copyBeforeControlOrHigh(const char* from, char* to, std::size_t blocks) {
#if defined(__SSE2__)
    // Signed, the bytes above 1F are exactly 20-7F: each block is whole when all sixteen are.
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    for (std::size_t offset = 0; offset < 16 * blocks; offset += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + offset));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + offset), chunk);
        const auto plain = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(chunk, lastControl)));
        if (plain != 0xFFFF) return offset + static_cast<std::size_t>(std::countr_zero(~plain));
    }
    return 16 * blocks;
#else
    return copyBeforeControlOrHighPortable(from, to, blocks);
#endif
}

// The offset of the last `byte` among the first `blocks` blocks of 16 bytes, or 16 * blocks
// when there is none; looked for from the end, 16 bytes at a time.
inline std::size_t findLastPortable(const char* bytes, std::size_t blocks, char byte) {
    for (std::size_t offset = 16 * blocks; offset > 0; --offset) {
        if (bytes[offset - 1] == byte) return offset - 1;
    }
    return 16 * blocks;
}

inline std::size_t findLast(const char* bytes, std::size_t blocks, char byte) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(byte);
    for (std::size_t offset = 16 * blocks; offset > 0; offset -= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + offset - 16));
        const auto found = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
        if (found != 0) return offset - 16 + static_cast<std::size_t>(std::bit_width(found)) - 1;
    }
    return 16 * blocks;
#else
    return findLastPortable(bytes, blocks, byte);
#endif
}

// Exactly `count` bytes, sixty-four a step: as fast as the library's copy of large buffers,
// whose `rep movsb` instruction counters count once a byte.
inline void copyExactly(char* to, const char* from, std::size_t count) {
    std::size_t done = 0;
    for (; done + 64 <= count; done += 64) std::memcpy(to + done, from + done, 64);
    std::memcpy(to + done, from + done, count - done);
}

// Copies `count` bytes rounded up to whole blocks of 16: short copies without a call, for
// buffers with that much room on both sides.
inline void copyBlocks(char* to, const char* from, std::size_t count) {
    for (std::size_t offset = 0; offset < count; offset += 16) std::memcpy(to + offset, from + offset, 16);
}

// The same where the two ranges may overlap: each block is read before any store can reach it.
// Up to 32 bytes (a cut line's usual rest) go as two blocks at once, whatever their size, so
// both buffers need room for 32.
inline void moveBlocks(char* to, const char* from, std::size_t count) {
    char block[16];
#if defined(__SSE2__)
    if (count <= 32) {
        char blocks[32];
        std::memcpy(blocks, from, 32);
        std::memcpy(to, blocks, 32);
        return;
    }
#endif
    const std::size_t end = (count + 15) / 16 * 16;
    if (to <= from) {
        for (std::size_t offset = 0; offset < end; offset += 16) {
            std::memcpy(block, from + offset, 16);
            std::memcpy(to + offset, block, 16);
        }
    } else {
        for (std::size_t offset = end; offset > 0; offset -= 16) {
            std::memcpy(block, from + offset - 16, 16);
            std::memcpy(to + offset - 16, block, 16);
        }
    }
}

}  // namespace tolmex
