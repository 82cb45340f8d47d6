#include "driver/conversion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/scanner.hpp"
#include "support/bytes.hpp"
#include "textio/text_reader.hpp"

namespace tolmex {
namespace {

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
        section.sourcePath = "source";
        section.targetPath = "target";
        const std::string config = test::configWith("page", c.body);
        MemorySource configSource(config);
        std::vector<char> configBuffer(4096);
        DosTextReader configReader(configSource, configBuffer.data(), configBuffer.size());
        ASSERT_TRUE(scanConfig(configReader, SectionQuery{"page", true}, section).succeeded()) << c.name;
        for (const std::size_t readSize : {std::size_t{17}, std::size_t{61}, std::size_t{24576}}) {
            for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 20}) {
                for (const bool simpleLines : {true, false}) {
                    test::TrickleSource source(c.source, piece);
                    std::vector<char> readBuffer(readSize);
                    StringSink sink;
                    std::vector<char> writeBuffer(4096 + kWriterSpareRoom);
                    DosTextWriter writer(sink, writeBuffer.data(), 4096, kWriterSpareRoom);
                    const Conversion converted =
                        convertSource(source, readBuffer.data(), readBuffer.size(), writer, section, WriteOptions{simpleLines});
                    EXPECT_EQ(converted.utf8Sequences, c.sequences)
                        << c.name << ", buffer " << readSize << ", pieces of " << piece << (simpleLines ? "" : ", general way only");
                }
            }
        }
    }
}

}  // namespace
}  // namespace tolmex
