/*
 * Feeds short texts to a DosTextReader and compares the lines it yields, mostly with several
 * buffer sizes, because the buffer must not change the result. The cases fix how CR, NUL, 1A and
 * the limit of 254 bytes per read shape a line, and which reads continue the one before. Further
 * tests take lines straight from the reader's buffer and make the source fail midway.
 */
#include "textio/text_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace tolmex {
namespace {

// Every line the reader yields; "<error>" marks a read error.
std::vector<std::string> readAll(ByteSource& source, std::size_t bufferSize) {
    // The reader works in this caller-owned memory, so the vector has to outlive it.
    std::vector<char> buffer(bufferSize);
    DosTextReader reader(source, buffer.data(), buffer.size());
    std::vector<std::string> lines;
    std::string_view line;
    for (;;) {
        const ReadResult result = reader.readLine(line);
        if (result == ReadResult::End) break;
        if (result == ReadResult::Error) {
            lines.push_back("<error>");
            break;
        }
        // Where the reader calls a line clean, it must hold no control byte.
        if (reader.clean()) {
            // The cast matters where char is signed: FF would otherwise compare as -1 and fail.
            for (const char byte : line) EXPECT_GE(static_cast<unsigned char>(byte), 0x20u);
        }
        // Copies the text, since `line` is only a view and the next read may reuse the memory
        // behind it.
        lines.emplace_back(line);
    }
    return lines;
}

struct ReaderCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
};

const std::string k254(254, 'a');

// A read takes up to 254 bytes, the line feed included and CRs not counted. So 253 bytes and a
// line feed fit in one read, while after 254 the line feed is left for a read of its own and gives
// an empty line. In the last case the first read takes x, the NUL and 252 of the 300 e's; the line
// stops at the NUL, and the other 48 follow.
const std::vector<ReaderCase> kReaderCases{
    {"empty", "", {}},
    {"line feeds end lines", "a\nbc\n\n", {"a", "bc", ""}},
    {"last line without line feed", "a\nb", {"a", "b"}},
    {"every CR dropped", "a\r\nb\rc\r\n\r", {"a", "bc"}},
    {"CR alone is no line", "\r\r\r", {}},
    {"SUB ends the data", "a\nb\x1A" "c\nd\n", {"a", "b"}},
    {"SUB at line start", "a\n\x1A" "b\n", {"a"}},
    {"NUL ends the line, rest of read dropped", std::string("ab\0cd\nef\n", 9), {"ab", "ef"}},
    {"NUL first gives an empty line", std::string("\0x\n", 3), {""}},
    {"254 bytes then the line feed alone", k254 + "\n", {k254, ""}},
    {"253 bytes and the line feed in one read", std::string(253, 'b') + "\nz", {std::string(253, 'b'), "z"}},
    {"300 bytes in two reads", std::string(300, 'c') + "\n", {std::string(254, 'c'), std::string(46, 'c')}},
    {"CR does not count toward 254", std::string(253, 'd') + "\r\r\n", {std::string(253, 'd')}},
    {"254 bytes then CRLF", k254 + "\r\n", {k254, ""}},
    {"control bytes kept", "a\tb\x0C\x1B\x01\xFF\n", {"a\tb\x0C\x1B\x01\xFF"}},
    {"NUL in a long line drops the rest of its read", std::string("x\0", 2) + std::string(300, 'e'),
     {"x", std::string(2 + 300 - 254, 'e')}},
};

TEST(DosTextReader, ReadsLikeADosTextStreamWhateverTheBufferSize) {
    for (const ReaderCase& c : kReaderCases) {
        // Sizes 1 and 7 are shorter than many of the lines, so those must be gathered over several
        // refills.
        for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{255}, std::size_t{24576}}) {
            MemorySource source(c.input);
            EXPECT_EQ(readAll(source, size), c.lines) << c.name << ", buffer " << size;
        }
    }
}

// "+" alone therefore means an empty read that continues a line, unlike "", an empty line of its
// own.
std::string marked(std::string_view line, bool continued) {
    std::string text(continued ? 1 : 0, '+');
    text.append(line);
    return text;
}

// Lines marked "+" go on with the source line of the read before.
TEST(DosTextReader, TellsWhichReadsGoOnWithTheLineBefore) {
    struct Case {
        std::string input;
        std::vector<std::string> lines;
    };
    const std::string c254(254, 'c');
    // With 254 bytes and a line feed, the second read is empty yet still belongs to the first
    // line. In the last case the tab is byte 254, so the CRs are skipped and e opens a continued
    // read.
    const Case cases[] = {
        {"a\nb", {"a", "b"}},
        {std::string(300, 'c') + "\nz\n", {c254, marked(std::string(46, 'c'), true), "z"}},
        {c254 + "\nz\n", {c254, "+", "z"}},
        {c254 + c254 + "x\n", {c254, marked(c254, true), "+x"}},
        {std::string(253, 'd') + "\t\r\r" + "e\n", {std::string(253, 'd') + "\t", "+e"}},
    };
    for (const Case& c : cases) {
        for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{24576}}) {
            std::vector<char> buffer(size);
            MemorySource one(c.input);
            DosTextReader byLine(one, buffer.data(), buffer.size());
            std::vector<std::string> lines;
            std::string_view line;
            while (byLine.readLine(line) == ReadResult::Line) lines.push_back(marked(line, byLine.continued()));
            EXPECT_EQ(lines, c.lines) << size;
        }
    }
}

// A caller may take whole lines from the buffer itself and ask for more; the reader goes on
// after them, and a full buffer is not taken for the end of the source.
TEST(DosTextReader, HandsItsBufferOverForLinesTakenWhole) {
    // Ten bytes hold "ab", "cd", their line feeds and "efgh", so the third line is cut by the end
    // of the buffer.
    char buffer[10];
    MemorySource source("ab\ncd\nefghijklmn\nop");
    DosTextReader reader(source, buffer, sizeof buffer);
    std::string_view line;
    ASSERT_EQ(reader.readLine(line), ReadResult::Line);
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(reader.unread(), "cd\nefgh");
    // Takes "cd" with its line feed; the four bytes left make room for six more.
    reader.take(3);
    EXPECT_TRUE(reader.readMore());
    EXPECT_EQ(reader.unread(), "efghijklmn");
    // False has two causes: no room here, the end of the source further down. Here the next
    // readLine must still go on to the line feed and to "op".
    EXPECT_FALSE(reader.readMore()) << "the buffer is full";
    ASSERT_EQ(reader.readLine(line), ReadResult::Line);
    EXPECT_EQ(line, "efghijklmn");
    EXPECT_EQ(reader.unread(), "op");
    EXPECT_FALSE(reader.readMore()) << "the end";
    EXPECT_EQ(reader.unread(), "op");
    ASSERT_EQ(reader.readLine(line), ReadResult::Line);
    EXPECT_EQ(line, "op");
    EXPECT_EQ(reader.readLine(line), ReadResult::End);
}

// Delivers one piece of data, then fails on each later read. What does not fit the capacity of the
// first read is lost, so the caller needs a buffer of at least 10 bytes.
class FailingSource final : public ByteSource {
public:
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override {
        if (served_) {
            failed = true;
            return 0;
        }
        served_ = true;
        const std::string_view first = "ok\npartial";
        const std::size_t count = std::min(capacity, first.size());
        first.copy(destination, count);
        return count;
    }

private:
    bool served_ = false;
};

TEST(DosTextReader, ReportsAReadErrorInsteadOfAnEnd) {
    FailingSource source;
    // "partial" had arrived without a line feed when the read failed; it must not be passed off as
    // a last line, as it would be at a real end.
    EXPECT_EQ(readAll(source, 64), (std::vector<std::string>{"ok", "<error>"}));
}

}  // namespace
}  // namespace tolmex
