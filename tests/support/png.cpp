/*
 * Decodes a PNG held in memory into pixels, with zlib doing the decompression. decodePng walks the
 * chunks once, takes size and format from IHDR and joins the IDAT data, then inflates the whole
 * and undoes the row filters. Each row is rebuilt from the one above it, so rows must be taken
 * from top to bottom.
 */
#include "support/png.hpp"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace tolmex::test {

namespace {
// Most significant byte first: 00 00 01 02 gives 258. Going through unsigned char keeps bytes from
// 80 up from being sign-extended.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Picks the neighbour nearest to a + b - c; ties go to a, then b. With a=10, b=20, c=12 the
// estimate is 18, the distances are 8, 2 and 6, and b wins.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}
}  // namespace

// On false, `image` may already hold a new width and height.
bool decodePng(const std::string& bytes, Image& image) {
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    std::string compressed;
    int channels = 0;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = bigEndian(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        // Length, type and checksum take 12 bytes besides the data.
        if (at + 12 + length > bytes.size()) return false;
        if (type == "IHDR") {
            image.width = static_cast<int>(bigEndian(bytes, at + 8));
            image.height = static_cast<int>(bigEndian(bytes, at + 12));
            const int depth = static_cast<unsigned char>(bytes[at + 16]);
            const int color = static_cast<unsigned char>(bytes[at + 17]);
            const int interlace = static_cast<unsigned char>(bytes[at + 20]);
            if (depth != 8 || interlace != 0 || (color != 2 && color != 6)) return false;
            channels = color == 2 ? 3 : 4;
        } else if (type == "IDAT") {
            compressed += bytes.substr(at + 8, length);
        }
        at += 12 + length;
    }
    if (channels == 0) return false;
    const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
    // Each row has a filter byte in front: two RGB pixels take 7 bytes, not 6.
    std::vector<unsigned char> raw((stride + 1) * image.height);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
        rawSize != raw.size()) {
        return false;
    }
    std::vector<unsigned char> previous(stride, 0), current(stride);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* line = raw.data() + y * (stride + 1);
        const int filter = line[0];
        for (std::size_t i = 0; i < stride; ++i) {
            // Neighbours left of the row or above the image count as 0.
            const int a = i >= static_cast<std::size_t>(channels) ? current[i - channels] : 0;
            const int b = previous[i];
            const int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
            int predictor = 0;
            if (filter == 1) predictor = a;
            if (filter == 2) predictor = b;
            if (filter == 3) predictor = (a + b) / 2;
            if (filter == 4) predictor = paeth(a, b, c);
            // The sum wraps at 256: 250 + 10 gives 4.
            current[i] = static_cast<unsigned char>(line[1 + i] + predictor);
        }
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = current.data() + static_cast<std::size_t>(x) * channels;
            image.pixels[static_cast<std::size_t>(y) * image.width + x] = (p[0] << 16) | (p[1] << 8) | p[2];
        }
        previous.swap(current);
    }
    return true;
}

}  // namespace tolmex::test
