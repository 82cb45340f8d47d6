#include "platform/read_ahead.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tolmex {
namespace {

constexpr std::size_t kNever = ~std::size_t{0};

// Gives its bytes in reads of changing sizes, says whether its reads are costly, and may fail
// at a given byte (giving bytes that must not be taken with the failure) or never end.
class PieceSource final : public ByteSource {
public:
    PieceSource(std::string bytes, bool costly, std::size_t failAt = kNever, bool endless = false)
        : bytes_(std::move(bytes)), costly_(costly), failAt_(failAt), endless_(endless) {}
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override {
        std::size_t count = std::min<std::size_t>(capacity, 1 + (at_ * 7919) % 70000);
        if (at_ >= failAt_) {
            std::fill_n(destination, count, '!');
            failed = true;
            return count;
        }
        if (endless_) {
            std::fill_n(destination, count, 'e');
            return count;
        }
        count = std::min({count, bytes_.size() - at_, failAt_ - at_});
        std::copy_n(bytes_.data() + at_, count, destination);
        at_ += count;
        return count;
    }
    bool costlyReads() const override { return costly_; }

private:
    std::string bytes_;
    bool costly_;
    std::size_t failAt_;
    bool endless_;
    std::size_t at_ = 0;
};

struct Drained {
    std::string bytes;
    bool failed = false;
};

// Reads to the end as the text reader does: a failed read's bytes are not taken.
Drained drain(ByteSource& source, std::size_t capacity) {
    Drained drained;
    std::vector<char> buffer(capacity);
    for (;;) {
        const std::size_t got = source.read(buffer.data(), buffer.size(), drained.failed);
        if (drained.failed || got == 0) return drained;
        drained.bytes.append(buffer.data(), got);
    }
}

std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Through the thread the reader gets every byte in order, whatever the sizes of the source's
// reads, of its own and of the parts, and however much was read before the thread began.
TEST(ReadAhead, GivesEveryByteInOrder) {
    constexpr std::size_t kPart = 128 * 1024;
    struct Case {
        std::size_t size;
        std::size_t before;
        std::size_t capacity;
    };
    const Case cases[] = {
        {0, 0, 24576},           {1, 0, 24576},           {kPart - 1, 0, 1},     {kPart, 0, 24576},
        {kPart + 1, 0, 300000},  {9 * kPart + 17, 0, 24576}, {9 * kPart + 17, 100000, 4096}, {3 * kPart, kPart, kPart},
    };
    for (const Case& c : cases) {
        const std::string bytes = patterned(c.size);
        PieceSource source(bytes, true);
        ReadAhead ahead(source, true, c.before);
        const Drained drained = drain(ahead, c.capacity);
        EXPECT_FALSE(drained.failed) << c.size << ", " << c.before << ", " << c.capacity;
        EXPECT_TRUE(drained.bytes == bytes) << c.size << ", " << c.before << ", " << c.capacity;
        // The read that finds the end is one too.
        EXPECT_EQ(ahead.readsAhead(), c.size >= c.before) << c.size << ", " << c.before;
    }
}

// A source whose reads are cheap, or one that may wait, is read by the run itself.
TEST(ReadAhead, OnlyACostlySourceThatNeverWaitsIsReadAhead) {
    const std::string bytes = patterned(3 << 20);
    for (const bool costly : {false, true}) {
        for (const bool allowed : {false, true}) {
            PieceSource source(bytes, costly);
            ReadAhead ahead(source, allowed);
            EXPECT_TRUE(drain(ahead, 24576).bytes == bytes);
            EXPECT_EQ(ahead.readsAhead(), costly && allowed) << costly << allowed;
        }
    }
}

// A failed read comes after every byte before it, wherever it falls among the parts.
TEST(ReadAhead, AFailedReadComesAfterTheBytesBeforeIt) {
    const std::string bytes = patterned(1 << 20);
    for (const std::size_t failAt : {std::size_t{0}, std::size_t{5}, std::size_t{128 * 1024}, std::size_t{700001}}) {
        PieceSource direct(bytes, true, failAt);
        PieceSource source(bytes, true, failAt);
        ReadAhead ahead(source, true, 0);
        const Drained expected = drain(direct, 24576);
        const Drained drained = drain(ahead, 24576);
        EXPECT_TRUE(expected.failed);
        EXPECT_TRUE(drained.failed) << failAt;
        EXPECT_EQ(drained.bytes.size(), failAt);
        EXPECT_TRUE(drained.bytes == expected.bytes) << failAt;
    }
}

// A run that stops reading early ends the thread, which may be waiting for room or reading.
TEST(ReadAhead, StopsBeforeTheEnd) {
    for (const std::size_t taken : {std::size_t{1}, std::size_t{10}, std::size_t{5} << 20}) {
        PieceSource source("", true, kNever, true);
        ReadAhead ahead(source, true, 0);
        std::vector<char> buffer(4096);
        bool failed = false;
        for (std::size_t got = 0; got < taken;) got += ahead.read(buffer.data(), buffer.size(), failed);
        EXPECT_TRUE(ahead.readsAhead());
        ahead.stop();
        EXPECT_FALSE(failed);
    }
}

}  // namespace
}  // namespace tolmex
