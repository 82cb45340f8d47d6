#include "driver/conversion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/scanner.hpp"
#include "support/bytes.hpp"
#include "textio/text_reader.hpp"

namespace tolmex {
namespace {

// The section "page" of a config whose section holds `body`, as the scanner fills it.
bool scanSection(const std::string& body, Section& section) {
    section.sourcePath = "source";
    section.targetPath = "target";
    const std::string config = test::configWith("page", body);
    MemorySource configSource(config);
    std::vector<char> configBuffer(4096);
    DosTextReader configReader(configSource, configBuffer.data(), configBuffer.size());
    return scanConfig(configReader, SectionQuery{"page", true}, section).succeeded();
}

struct Made {
    std::string bytes;
    Conversion converted;
    bool flushed = false;
};

// `source` converted as `section` says, through buffers of those sizes, into memory.
Made convertThrough(ByteSource& source, const Section& section, std::size_t readSize, std::size_t writeSize,
                    WriteOptions options = {}) {
    std::vector<char> readBuffer(readSize);
    StringSink sink;
    std::vector<char> writeBuffer(writeSize + kWriterSpareRoom);
    DosTextWriter writer(sink, writeBuffer.data(), writeSize, kWriterSpareRoom);
    Made made;
    made.converted = convertSource(source, readBuffer.data(), readBuffer.size(), writer, section, options);
    made.flushed = writer.flush();
    made.bytes = std::move(sink.bytes);
    return made;
}

// The UTF-8 characters a run without CHARSET took as PC bytes, whichever way each line went and
// wherever the reads are cut: the simple way and the general way, buffers large and small, the
// source in pieces of one byte and whole.
TEST(Conversion, CountsUtf8TakenAsPcBytesWhateverTheBuffers) {
    struct Case {
        const char* name;
        std::string body;
        std::string source;
        std::uint64_t sequences;
    };
    const std::string prose = "A line of plain words that the simple way copies as it is.\n";
    const std::string longLine(300, 'w');
    const Case cases[] = {
        {"ASCII only", "NOCOLOR\n", prose + prose, 0},
        {"after many plain lines", "NOCOLOR\n", prose + prose + prose + "caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x80\n" + prose, 3},
        {"in a line the general way takes", "NOCOLOR\nTABS 8\n", "\tcaf\xC3\xA9\n\t\xE2\x94\x80\n", 2},
        {"in a long line cut in reads", "NOCOLOR\n", longLine + "\xC3\xA9" + longLine + "\xC3\xA9\n", 2},
        {"in the first line", "NOCOLOR\n", "\xC3\xA9\n" + prose, 1},
        {"with control bytes removed", "NOCOLOR\nNOCODES\n", "\x01\xC3\xA9\x02\n", 1},
        {"a PC byte anywhere: none", "NOCOLOR\n", "caf\xC3\xA9\n" + prose + "\x82\n", 0},
        {"after the end of the data: not read", "NOCOLOR\n", prose + "\x1A\xC3\xA9\n", 0},
        {"under CHARSET CP437: none", "NOCOLOR\nCHARSET CP437\n", "caf\xC3\xA9\n", 0},
        {"under CHARSET UTF-8: decoded, none", "NOCOLOR\nCHARSET UTF-8\n", "caf\xC3\xA9\n", 0},
        {"with the mark: decoded, none", "NOCOLOR\n", "\xEF\xBB\xBF" "caf\xC3\xA9\n", 0},
    };
    for (const Case& c : cases) {
        Section section;
        ASSERT_TRUE(scanSection(c.body, section)) << c.name;
        for (const std::size_t readSize : {std::size_t{17}, std::size_t{61}, std::size_t{24576}}) {
            for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 20}) {
                for (const bool simpleLines : {true, false}) {
                    test::TrickleSource source(c.source, piece);
                    const Made made = convertThrough(source, section, readSize, 4096, WriteOptions{simpleLines});
                    EXPECT_EQ(made.converted.utf8Sequences, c.sequences)
                        << c.name << ", buffer " << readSize << ", pieces of " << piece << (simpleLines ? "" : ", general way only");
                }
            }
        }
    }
}

// A source full of tabs makes the same display file whether its plain lines are copied the
// simple way or every line is shaped the general way: whatever else its lines hold (form feeds,
// codes, 0D, 00, 1A, lines wider than a read, bytes from 80 up, empty lines, joints after cut
// lines), under every kind of tab stop, with NOCODES, MAXBLANK, CHARSET CP437 and REFLOW, and
// through reads large and small.
TEST(Conversion, TabsMakeTheSameDisplayFileEitherWay) {
    const std::string kinds[] = {
        "cell\tcell two\tthird cell\tfour\n", "\tindented by a tab\n", "\t\t\n", "\n", "\n", "   \n",
        "a row of a table wider than the screen\twith cells\tthat go on\tand on past column 79\n",
        std::string(150, 'w') + "\t" + std::string(60, 'v') + "\n", std::string(260, 'l') + "\tlong\n",
        "page\x0C\tbreak\n", "\x01code\tand tab\n", "carriage\rinside\tit\n", std::string("nul\0after\ttab\n", 15),
        "ended the DOS way\twith 0D 0A\r\n", "caf\xC3\xA9\t\xC9\xCD\xBB box\n", "plain words with no tab at all\n",
        "- a list item\tafter a dash\n", "spaces      then\ta tab\n", std::string(120, 'm') + "\ta far tab\tand more\n",
        "1.\tnot a list item: a tab after its number\n",
    };
    std::string text, ended;
    std::uint32_t state = 7;
    while (text.size() < 200000) {
        state = state * 1103515245u + 12345u;
        text += kinds[(state >> 16) % std::size(kinds)];
    }
    ended = text.substr(0, 150001) + "\x1A" + text.substr(150001);
    const char* const bodies[] = {
        "NOCOLOR\nTABS 8\n", "NOCOLOR\nTABS 3\nMAXBLANK 1\n", "NOCOLOR\n", "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nTABS 79\nNOCODES\n",
        "NOCOLOR\nTABS 4\nCHARSET CP437\n", "NOCOLOR\nTABS 16\nMAXBLANK 0\n", "NOCOLOR\nTABS 8\nREFLOW\n",
    };
    for (const char* body : bodies) {
        Section section;
        ASSERT_TRUE(scanSection(body, section)) << body;
        for (const std::string* source : {&text, &ended}) {
            for (const std::size_t readSize : {std::size_t{61}, std::size_t{24576}}) {
                MemorySource input(*source);
                const Made simple = convertThrough(input, section, readSize, 65536);
                MemorySource again(*source);
                const Made general = convertThrough(again, section, readSize, 65536, WriteOptions{false});
                EXPECT_TRUE(simple.flushed && general.flushed) << body;
                // Reads too small for the simple way's reach take every line the general way.
                if (readSize > 4096) {
                    EXPECT_GT(simple.converted.simpleBytes, 0u) << body;
                }
                EXPECT_TRUE(simple.bytes == general.bytes) << body << (source == &ended ? " with a 1A" : "") << ", reads of " << readSize;
                EXPECT_EQ(simple.converted.counts.codesRemoved, general.converted.counts.codesRemoved) << body;
                EXPECT_EQ(simple.converted.endMarkMet, general.converted.endMarkMet) << body;
            }
        }
    }
}

}  // namespace
}  // namespace tolmex
