/*
 * Checks the sources that turn single-byte sets and UTF-16 into UTF-8 while they are read. Each
 * case's bytes go through a Trickle, which limits what one read gives, into the source under test,
 * and drain collects the output until a read returns 0. Varying both the inner piece and the outer
 * capacity cuts characters on the way in and on the way out, and the text must come out the same
 * each time.
 */
#include "textio/transcoded_source.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.hpp"

namespace tolmex {
namespace {

using namespace std::string_literals;

// A source that hands over at most `most` bytes a read, as a pipe may.
class Trickle final : public ByteSource {
public:
    Trickle(std::string_view bytes, std::size_t most) : bytes_(bytes), most_(most) {}
    std::size_t read(char* destination, std::size_t capacity, bool&) override {
        // Once the bytes run out this is 0, which the reader takes as the end, so `most` must be
        // at least 1.
        const std::size_t got = std::min({capacity, most_, bytes_.size()});
        bytes_.copy(destination, got);
        bytes_.remove_prefix(got);
        return got;
    }

private:
    // Only a view is kept, so the string it was made from must outlive the source.
    std::string_view bytes_;
    std::size_t most_;
};

// Everything `source` gives, read `capacity` bytes at a time.
std::string drain(ByteSource& source, std::size_t capacity) {
    std::string out;
    std::string buffer(capacity, '\0');
    bool failed = false;
    while (const std::size_t got = source.read(buffer.data(), capacity, failed)) out.append(buffer, 0, got);
    // A read of 0 ends the loop for a failure as well as for the end, so the flag tells the two
    // apart.
    EXPECT_FALSE(failed);
    return out;
}

TEST(SingleByteSets, EachByteIsItsCharacterInUtf8) {
    struct Case {
        SingleByteSet set;
        std::string in;
        std::string utf8;
    };
    // The same byte differs by set: 0x80 is the euro in Windows-1252 but U+0080 in Latin-1, and
    // Latin-9 has the euro at 0xA4. The s suffix keeps the text after a 00.
    const Case cases[] = {
        {SingleByteSet::Windows1252, "Caf\xE9 \x85 \x93q\x94 5 \x80 \x8A\x9F", "Caf\u00E9 \u2026 \u201Cq\u201D 5 \u20AC \u0160\u0178"},
        {SingleByteSet::Windows1252, "\x81\x8D\x8F\x90\x9D", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},  // unused in the set
        {SingleByteSet::Latin1, "\x80\xA4\xE9\xFF", "\u0080\u00A4\u00E9\u00FF"},
        {SingleByteSet::Latin9, "\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE\xE9", "\u20AC\u0160\u0161\u017D\u017E\u0152\u0153\u0178\u00E9"},
        {SingleByteSet::Windows1252, "plain \x1A\x00 ascii"s, "plain \x1A\x00 ascii"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8FromSingleByte(c.in, c.set), c.utf8) << test::hex(c.in);
        // The euro takes three bytes in UTF-8, so reads of 1 or 2 must leave the rest of it for
        // the next read.
        for (const std::size_t capacity : {1, 2, 3, 7, 64}) {
            Trickle inner(c.in, 5);
            SingleByteSource source(inner, c.set);
            EXPECT_EQ(drain(source, capacity), c.utf8) << test::hex(c.in) << " " << capacity;
        }
    }
}

TEST(Utf16, ReadsEitherOrderAsUtf8WithoutItsMark) {
    struct Case {
        const char* name;
        std::string in;
        std::string utf8;
    };
    // The pair 3D D8 00 DE is D83D then DE00 in little-endian order: 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    const Case cases[] = {
        {"little-endian", "\xFF\xFEH\0i\0\r\0\n\0"s, "Hi\r\n"},
        {"big-endian", "\xFE\xFF\0H\0i"s, "Hi"},
        {"accents and the euro", "\xFF\xFE\xE9\0\xAC\x20"s, "\u00E9\u20AC"},
        {"a pair of surrogates", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\U0001F600"},
        {"a surrogate alone", "\xFF\xFE\x3D\xD8" "a\0"s, "\uFFFD" "a"},
        {"a low surrogate alone", "\xFF\xFE\x00\xDE"s, "\uFFFD"},
        {"a high surrogate last", "\xFF\xFE" "a\0\x3D\xD8"s, "a\uFFFD"},
        {"an odd last byte", "\xFF\xFE" "a\0b"s, "a\uFFFD"},
        {"the mark alone", "\xFF\xFE", ""},
        {"NUL and the end mark keep their places", "\xFF\xFE" "a\0\0\0\x1A\0"s, "a\0\x1A"s},
    };
    for (const Case& c : cases) {
        // Pieces of 1 cut every 16-bit unit in half, and pieces of 2 part the halves of a
        // surrogate pair.
        for (const std::size_t most : {1, 2, 3, 512}) {
            for (const std::size_t capacity : {1, 4, 100}) {
                Trickle inner(c.in, most);
                Utf16Source source(inner, utf16MarkOf(c.in));
                EXPECT_EQ(drain(source, capacity), c.utf8) << c.name << " " << most << " " << capacity;
            }
        }
    }
    const std::string utf16 = "\xFF\xFE" "a\0"s;
    Trickle inner(utf16, 512);
    // With true as the last argument the output opens with the UTF-8 mark, EF BB BF, in place of
    // the UTF-16 one.
    Utf16Source marked(inner, Utf16Order::LittleEndian, true);
    EXPECT_EQ(drain(marked, 64), "\xEF\xBB\xBF" "a");
    EXPECT_EQ(utf16MarkOf("\xEF\xBB\xBF"), Utf16Order::None);
    // Half a mark is not enough to tell an order.
    EXPECT_EQ(utf16MarkOf("\xFF"), Utf16Order::None);
}

}  // namespace
}  // namespace tolmex
