#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolmex::test {

// An 8-bit RGB or RGBA PNG as the browser writes it, decoded to pixels.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// False when the file is not a non-interlaced 8-bit RGB(A) PNG.
bool decodePng(const std::string& bytes, Image& image);

}  // namespace tolmex::test
