/*
 * Checks what a buffered writer hands to its byte sink: each line feed becomes CR LF, other bytes
 * stay as they are, and a refused write is remembered. The writer works in storage lent by the
 * test, and bytes may wait there until flush, so output is compared only after flushing.
 */
#include "textio/text_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/bytes.hpp"
#include "support/files.hpp"

namespace tolmex {
namespace {

using test::hex;

// Flushes before reading the sink, since the last bytes may still wait in the buffer.
std::string written(std::size_t bufferSize, void (*writeAll)(DosTextWriter&)) {
    StringSink sink;
    std::vector<char> buffer(bufferSize);
    DosTextWriter writer(sink, buffer.data(), buffer.size());
    writeAll(writer);
    EXPECT_TRUE(writer.flush());
    return sink.bytes;
}

TEST(DosTextWriter, StoresEveryLineFeedAsCrLfAndNothingElseChanges) {
    const auto writeAll = [](DosTextWriter& writer) {
        // The length 8 is spelt out because the text holds a zero byte, where a bare literal would
        // end.
        writer.write(std::string("\n\nA\rB\x1A\0\n", 8));
        // Only the first 3 of the 4 ending bytes count, so 'x' must not appear.
        writer.writeLine("text", {'\x19', ' ', '\x05', 'x'}, 3);
        writer.writeLine("", {'y', 'y', 'y', 'y'}, 0);
        writer.write("");
        writer.write("end");
    };
    const std::string expected = std::string("\r\n\r\nA\rB\x1A\0\r\n", 11) + "text\x19 \x05\r\n\r\nend";
    // A buffer of 1 cannot hold CR and LF together; 24576 holds all 25 expected bytes at once.
    for (const std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{24576}}) {
        EXPECT_EQ(hex(written(size, writeAll)), hex(expected)) << "buffer " << size;
    }
}

// Notes the size of every write it is handed.
class CountingSink final : public ByteSink {
public:
    bool write(const char* bytes, std::size_t count) override {
        this->bytes.append(bytes, count);
        sizes.push_back(count);
        return true;
    }
    std::string bytes;
    std::vector<std::size_t> sizes;
};

// Bytes stored directly may run into the spare room; the sink still gets whole buffers, the
// bytes past them coming first in the next.
TEST(DosTextWriter, BytesStoredDirectlyGoOutInWholeBuffers) {
    CountingSink sink;
    std::vector<char> buffer(8 + 6);
    DosTextWriter writer(sink, buffer.data(), 8, 6);
    std::string expected;
    for (char letter = 'a'; letter < 'a' + 7; ++letter) {
        ASSERT_GE(writer.spareSize(), 6u);
        std::memset(writer.spare(), letter, 5);
        writer.keep(5);
        writer.write("\n");
        expected += std::string(5, letter) + "\r\n";
    }
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(sink.bytes, expected);
    // Seven rounds of 5 letters and CR LF make 49 bytes: six whole buffers of 8, and 1 left for
    // flush.
    EXPECT_EQ(sink.sizes, (std::vector<std::size_t>{8, 8, 8, 8, 8, 8, 1}));

    // Spare room larger than the buffer: as many whole buffers as were kept.
    CountingSink wide;
    std::vector<char> roomy(8 + 20);
    DosTextWriter many(wide, roomy.data(), 8, 20);
    std::memset(many.spare(), 'x', 20);
    many.keep(20);
    // Of the 20 bytes kept, two buffers of 8 have gone out; 'y' then makes the last write 5.
    EXPECT_EQ(many.buffered(), 4u);
    many.write("y");
    EXPECT_TRUE(many.flush());
    EXPECT_EQ(wide.bytes, std::string(20, 'x') + "y");
    EXPECT_EQ(wide.sizes, (std::vector<std::size_t>{8, 8, 5}));
}

class FullSink final : public ByteSink {
public:
    bool write(const char*, std::size_t) override { return false; }
};

TEST(DosTextWriter, RemembersAFailedWrite) {
    FullSink sink;
    char buffer[4];
    DosTextWriter writer(sink, buffer, sizeof buffer);
    // 20 bytes overrun the buffer of 4, so the sink refuses before flush is called.
    writer.write("more than four bytes");
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(writer.flush());
}

}  // namespace
}  // namespace tolmex
