#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolmex {

// The parts of the names that temporary and backup files take, alike on every system.

// FNV-1a, 64 bits: short names particular to a target's name and to a machine.
inline std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : text) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3ull;
    return hash;
}

inline std::string hexOf(std::uint64_t value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return text;
}

}  // namespace tolmex
