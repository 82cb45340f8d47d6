#pragma once

#include <array>
#include <cstdint>

namespace tolmex::view {

// The 16 PC text colours as a VGA card shows them (0xRRGGBB).
inline constexpr std::array<std::uint32_t, 16> kVgaPalette{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

constexpr std::uint32_t foregroundOf(unsigned char attribute) { return kVgaPalette[attribute & 0x0F]; }
constexpr std::uint32_t backgroundOf(unsigned char attribute) { return kVgaPalette[(attribute >> 4) & 0x07]; }

}  // namespace tolmex::view
