#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolmex {

// Which of up to 64 bytes are control bytes (below 20h): bit i stands for bytes[i]. The reader
// finds every byte that matters to it (0A, 0D, 1A, 00, tab, form feed) among these in one pass.
inline std::uint64_t controlMaskPortable(const char* bytes, std::size_t count) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (static_cast<unsigned char>(bytes[i]) < 0x20) mask |= std::uint64_t{1} << i;
    }
    return mask;
}

#if defined(__SSE2__)
// Sixty-four bytes at a time: a byte minus 1Fh, saturated, is 0 exactly for the control bytes.
inline std::uint64_t controlMaskSse2(const char* bytes) {
    const __m128i limit = _mm_set1_epi8(0x1F);
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(chunk, limit), zero)));
        mask |= std::uint64_t{bits} << (16 * part);
    }
    return mask;
}
#endif

// Sixty-four bytes: the vector form where the processor has it.
inline std::uint64_t controlMask64(const char* bytes) {
#if defined(__SSE2__)
    return controlMaskSse2(bytes);
#else
    return controlMaskPortable(bytes, 64);
#endif
}

}  // namespace tolmex
