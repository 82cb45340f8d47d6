#include "config/section_walk.hpp"

#include <gtest/gtest.h>

#include <random>

#include "support/bytes.hpp"
#include "support/conversion.hpp"

namespace tolmex {
namespace {

using test::hex;

// A section's scan as a line to compare: the problem with its word and line, or the files and
// the display file of a small text.
std::string described(const ScanOutcome& outcome, const Section& section) {
    if (!outcome.succeeded()) {
        const ScanError& e = *outcome.error;
        return "problem " + std::to_string(static_cast<int>(e.problem)) + " '" + e.word + "' line " + std::to_string(e.line);
    }
    return section.sourcePath + " " + section.targetPath + " " +
           hex(test::displayFileOf(section, "one\ttab\n\n\n\nand a line long enough to need a wrap at the seventy-ninth column x\n"));
}

// What the one-pass scan of every section gives, one line a label.
std::vector<std::string> scannedAtOnce(const std::string& config) {
    MemorySource source(config);
    char buffer[64];
    DosTextReader reader(source, buffer, sizeof buffer);
    const std::optional<ScannedSections> all = scanAllSections(reader);
    if (!all) return {"unreadable"};
    std::vector<std::string> lines;
    for (const ScannedSection& s : *all) lines.push_back(s.label + ": " + described(s.outcome, s.section));
    return lines;
}

std::vector<std::string> walked(const std::string& config, std::size_t bufferSize = 64) {
    std::vector<std::string> lines;
    const std::optional<std::size_t> labels =
        walkAllSectionsInMemory(config, bufferSize, [&](const std::string& label, const ScanOutcome& outcome, const Section& section) {
            lines.push_back(label + ": " + described(outcome, section));
        });
    if (!labels) return {"unreadable"};
    EXPECT_EQ(*labels, lines.size());
    return lines;
}

const std::string kFiles = "SOURCE s.txt\nTARGET t.bbs\n";

// Each label's scan, read a section at a time, is what the one-pass scan makes of it, in the
// same order: repeats in another case, nesting, overlapping sections, a section outliving its
// block, bad lines inside and outside sections, missing STOPs, long lines and the UTF-8 mark.
TEST(WalkAllSections, GivesWhatTheOnePassScanGives) {
    struct Case {
        const char* name;
        std::string config;
    };
    const Case cases[] = {
        {"plain sections", "BEGIN tolmex\nSTART a\n" + kFiles + "NOCOLOR\nSTOP a\nSTART b\n" + kFiles + "TEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\nSTOP b\nEND tolmex\n"},
        {"a label again, in another case, later in the file",
         "BEGIN tolmex\nSTART News\n" + kFiles + "NOCOLOR\nSTOP News\nSTART x\nNOCOLOR\n" + kFiles + "STOP x\nSTART NEWS\nMAXBLANK 1\nBLINK\nSTOP news\nEND tolmex\n"},
        {"nested and overlapping",
         "BEGIN tolmex\nSTART outer\n" + kFiles + "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nSTART inner\nBLURBTEXT Both see this\n"
         "STOP outer\nNOCOLOR\n" + kFiles + "STOP inner\nSTART outer\nMAXBLANK 2\nSTART outer\nSTOP outer\nEND tolmex\n"},
        {"a section outliving its block", "BEGIN tolmex\nSTART late\n" + kFiles + "NOCOLOR\nEND tolmex\nENTER\nSTOP late\n"},
        {"a START outside the block inside a section", "BEGIN tolmex\nSTART a\n" + kFiles + "NOCOLOR\nEND tolmex\nSTART b\nSTOP a\n"},
        {"missing STOPs, then a bad line for all of them",
         "BEGIN tolmex\nSTART a\n" + kFiles + "NOCOLOR\nSTART b\nSTART c\nSTOP b\nCHARSET KOI8\nSTART a\nSTOP a\nSTART d\nNOCOLOR\n" + kFiles + "STOP d\nEND tolmex\n"},
        {"missing STOPs at the end", "BEGIN tolmex\nSTART a\n" + kFiles + "START b\nSTOP a\nNOCOLOR\nEND tolmex\nTABS 8\n"},
        {"a failed label started again", "BEGIN tolmex\nSTART a\nBOGUS\nSTOP a\nSTART a\n" + kFiles + "NOCOLOR\nSTOP a\nEND tolmex\n"},
        {"bad lines outside any section", "BEGIN tolmex\nBOGUS\nSTART a\n" + kFiles + "NOCOLOR\nSTOP a\nTABS 0\nEND tolmex\nrandom text\n"},
        {"another program's block", "BEGIN other\nSTART a\nEND other\nBEGIN TOLMEX\nstart A\n" + kFiles + "nocolor\nstop a\nend tolmex\n"},
        {"long lines and a START in a line's second read",
         "BEGIN tolmex\nSTART long\n" + kFiles + "NOCOLOR\n; " + std::string(252, 'x') + "MAXBLANK 4\n" + std::string(254, 'y') +
             "START hidden\nSTOP long\nSTOP hidden\n" + std::string(300, ';') + "\nEND tolmex\n"},
        {"CR LF line ends and a 1A", "BEGIN tolmex\r\nSTART a\r\n" + kFiles + "NOCOLOR\r\nSTOP a\r\nEND tolmex\r\n\x1ASTART b\n"},
        {"the UTF-8 mark and a blurb", "\xEF\xBB\xBF" "BEGIN tolmex\nSTART m\n" + kFiles + "NOCOLOR\nBLURBTEXT Caf\xC3\xA9\nSTOP m\nEND tolmex\n"},
        {"no section", "BEGIN tolmex\nSTART\nEND tolmex\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walked(c.config), scannedAtOnce(c.config)) << c.name;
        EXPECT_EQ(walked(c.config, 7), scannedAtOnce(c.config)) << c.name << " (small reads)";
    }
}

// Random configs of a few labels (so that they repeat, nest and lose their STOPs), with bad
// values and words, block lines and comments among them.
TEST(WalkAllSections, GivesWhatTheOnePassScanGivesOnRandomConfigs) {
    const char* const pieces[] = {"START a", "START B", "START c", "START A", "STOP a", "STOP b", "STOP C", "STOP",
                                  "BEGIN tolmex", "END tolmex", "BEGIN other", "SOURCE s.txt", "TARGET t.bbs", "NOCOLOR",
                                  "TEXTCOLOR WHITE", "PROMPTCOLOR YELLOW", "TABS 4", "TABS 99", "CHARSET UTF-8", "BLINK",
                                  "BOGUS", "; START b", "MAXBLANK 2", "BLURBTEXT hello"};
    std::mt19937 random(1234);
    std::size_t problems = 0;
    for (int round = 0; round < 400; ++round) {
        std::string config = "BEGIN tolmex\n";
        const int lines = 5 + static_cast<int>(random() % 40);
        for (int i = 0; i < lines; ++i) config.append(pieces[random() % std::size(pieces)]).push_back('\n');
        const std::vector<std::string> expected = scannedAtOnce(config);
        ASSERT_EQ(walked(config, 16 + round % 50), expected) << config;
        for (const std::string& line : expected) problems += line.find(": problem") != std::string::npos;
    }
    // The configs reach problems as well as whole sections.
    EXPECT_GT(problems, 100u);
}

// A source that counts the bytes read from it.
struct CountingSource final : ByteSource {
    explicit CountingSource(std::string_view bytes, std::uint64_t& count) : inner(bytes), count(count) {}
    std::size_t read(char* into, std::size_t room, bool& failed) override {
        const std::size_t got = inner.read(into, room, failed);
        count += got;
        return got;
    }
    MemorySource inner;
    std::uint64_t& count;
};

// However the sections stand (one after another, all open to the end, nested deep), the file is
// read a few times over, not once for each section.
TEST(WalkAllSections, ReadsTheFileAFewTimesWhateverTheSections) {
    const auto sections = [](const char* stop, bool stopsAtTheEnd) {
        std::string config("BEGIN tolmex\n");
        for (int i = 0; i < 2000; ++i) {
            const std::string label = std::string("S").append(std::to_string(i));
            config.append("START ").append(label).append("\n").append(kFiles).append("NOCOLOR\n").append(stop);
            if (*stop != '\0') config.append(label).append("\n");
        }
        for (int i = 1999; stopsAtTheEnd && i >= 0; --i) config.append("STOP S").append(std::to_string(i)).append("\n");
        return config;
    };
    const std::string stopped = sections("STOP ", false), unstopped = sections("", false), nested = sections("", true);
    for (const std::string* config : {&stopped, &unstopped}) {
        std::uint64_t read = 0;
        std::vector<char> buffer(512);
        std::size_t taken = 0;
        const std::optional<std::size_t> labels = walkAllSections(
            [&](const ConfigPlace& place, ReaderStep step) {
                CountingSource source(std::string_view(*config).substr(place.offset), read);
                DosTextReader reader(source, buffer.data(), buffer.size());
                return step(reader);
            },
            [&](const std::string&, const ScanOutcome&, const Section&) { ++taken; });
        ASSERT_EQ(labels, 2000u);
        EXPECT_EQ(taken, 2000u);
        // Three reads for the index and about two for the labels, each reader's last refill beyond.
        EXPECT_LT(read, 6 * config->size() + 2 * 2000 * buffer.size());
    }
    // Sections nested so are each read to their STOP, as they must; they still give the same.
    EXPECT_EQ(walked(nested, 4096), scannedAtOnce(nested));
}

}  // namespace
}  // namespace tolmex
