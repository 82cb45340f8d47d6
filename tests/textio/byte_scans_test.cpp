// The block scans and copies against the same done a byte at a time.
#include "textio/byte_scans.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace tolmex {
namespace {

// The vector and the portable forms agree on every byte value at every position.
TEST(ControlBytes, VectorAndPortableFormsAgree) {
    // Every byte value is tried at 27 places, 0 to 78 in steps of three, in a text that is
    // otherwise all 'x'.
    for (int value = 0; value < 256; ++value) {
        for (std::size_t at = 0; at < 80; at += 3) {
            std::string bytes(80, 'x');
            bytes[at] = static_cast<char>(value);
            // The second changed byte mirrors the first and never lands on it, since the two
            // places add up to 79, an odd number. The values add up to 255, so exactly one of them
            // is 0x80 or above: with value 0x05 at place 3, 0xFA stands at 76.
            bytes[79 - at] = static_cast<char>(255 - value);
            // Without the cast, a signed char would make bytes from 0x80 up negative, and they
            // would count as below 0x20.
            const auto isControl = [](char byte) { return static_cast<unsigned char>(byte) < 0x20; };
            const std::size_t expected =
                static_cast<std::size_t>(std::find_if(bytes.begin(), bytes.end(), isControl) - bytes.begin());
            if (at < 16) {
                EXPECT_EQ(controlMask16(bytes.data()), controlMaskPortable(bytes.data(), 16)) << value << " at " << at;
            }
            char vector[80];
            char portable[80];
            // The 5 counts blocks of 16 bytes, 80 in all. With no control byte among them the
            // result is 80, which is what find_if's end gives.
            const std::size_t first = copyBeforeControl(bytes.data(), vector, 5);
            EXPECT_EQ(first, copyBeforeControlPortable(bytes.data(), portable, 5)) << value << " at " << at;
            EXPECT_EQ(first, expected) << value << " at " << at;
            EXPECT_EQ(std::string_view(vector, first), std::string_view(portable, first));
            EXPECT_EQ(std::string_view(vector, first), bytes.substr(0, first));
            const auto stopsWatching = [](char byte) { return static_cast<unsigned char>(byte) < 0x20 || static_cast<unsigned char>(byte) >= 0x80; };
            const std::size_t watched = copyBeforeControlOrHigh(bytes.data(), vector, 5);
            EXPECT_EQ(watched, copyBeforeControlOrHighPortable(bytes.data(), portable, 5)) << value << " at " << at;
            EXPECT_EQ(watched, static_cast<std::size_t>(std::find_if(bytes.begin(), bytes.end(), stopsWatching) - bytes.begin()))
                << value << " at " << at;
            EXPECT_EQ(std::string_view(vector, watched), bytes.substr(0, watched));
            if (at < 16) {
                std::uint32_t highs = 0;
                // Bit i stands for byte i: 0xFF at place 3 gives the mask 8.
                for (std::size_t i = 0; i < 16; ++i) highs |= (static_cast<unsigned char>(bytes[i]) >= 0x80 ? 1u : 0u) << i;
                EXPECT_EQ(highMask16(bytes.data()), highs) << value << " at " << at;
            }
            const char wanted = static_cast<char>(value);
            // The wanted byte is always present here; the miss is checked on its own below.
            EXPECT_EQ(findLast(bytes.data(), 5, wanted), findLastPortable(bytes.data(), 5, wanted)) << value << " at " << at;
        }
    }
    EXPECT_EQ(findLast("  x             "
                       "y               ", 2, ' '), 31u);
    // A byte that is not found gives the size searched, 16 for one block.
    EXPECT_EQ(findLast("xxxxxxxxxxxxxxxx", 1, ' '), 16u);
}

// Blocks moved within one buffer (with room for whole blocks) land as memmove puts them,
// whichever way they overlap.
TEST(ControlBytes, MovedBlocksLandAsMemmovePutsThem) {
    // The counts fall on both sides of one block, and 100 is no multiple of 16.
    for (const std::size_t count : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{100}}) {
        for (const int distance : {-20, -5, -1, 1, 3, 16, 40}) {
            std::string buffer(300, '.');
            for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>('A' + i % 50);
            std::string expected = buffer;
            const std::size_t from = 60;
            // A negative distance wraps round as unsigned and the addition wraps it back: 60 with
            // -20 gives 40.
            const std::size_t to = from + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(distance));
            std::memmove(expected.data() + to, expected.data() + from, count);
            moveBlocks(buffer.data() + to, buffer.data() + from, count);
            // Only the `count` bytes moved are compared, since whole blocks may overwrite what
            // follows them.
            EXPECT_EQ(buffer.substr(to, count), expected.substr(to, count)) << count << " by " << distance;
        }
    }
}

}  // namespace
}  // namespace tolmex
