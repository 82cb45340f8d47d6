/*
 * Checks the two ways of reading sections from a configuration: scanConfig, which fills one
 * Section for one label, and scanAllSections, which returns every labelled section with its own
 * outcome. Each configuration is a string that passes through a MemorySource and a DosTextReader
 * with a small buffer, so the tests need no configuration files. The first tests pin problems,
 * ignored lines, statement effects and line splitting for the single scan. The later ones pin
 * which labels the full scan lists, and then use the single scan as the measure of what each
 * listed section must hold.
 */
#include "config/scanner.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/bytes.hpp"
#include "support/conversion.hpp"
#include "support/files.hpp"

namespace tolmex {
namespace {

using test::configWith;
using test::hex;

// Keeps the outcome and the filled section of one scan together, so that a test can check the
// problem first and the settings after it.
struct Scan {
    ScanOutcome outcome;
    Section section;
    const DisplaySettings& settings = section.display;
    // The problem and its word, or "<none>".
    std::string message() const {
        // The error is read only after succeeded() is false. The text is the problem's number, a
        // space and the word, and problem() builds the same form, so a problem without a word ends
        // in a space on both sides.
        return outcome.succeeded() ? "<none>" : std::to_string(static_cast<int>(outcome.error->problem)) + " " + outcome.error->word;
    }
};

// Scans for the label "news" with no files given beforehand. The buffer holds 64 bytes, less than
// many of the configurations, so reading them takes several refills.
Scan scan(const std::string& config) {
    Scan result;
    MemorySource source(config);
    char buffer[64];
    DosTextReader reader(source, buffer, sizeof buffer);
    result.outcome = scanConfig(reader, SectionQuery{"news", false}, result.section);
    return result;
}

std::string problem(ScanProblem kind, const std::string& word = "") {
    return std::to_string(static_cast<int>(kind)) + " " + word;
}

// Enough for a scan to succeed: both files, a text colour and a prompt colour. Tests append
// further statements to it, so it must end in a line end.
const std::string kComplete = "SOURCE in.txt\nTARGET out.bbs\nTEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\n";

TEST(ScanConfig, ReportsErrorsWithTheirMessages) {
    struct Case {
        const char* name;
        std::string config;
        std::string message;
    };
    // Some rows have more than one fault and so fix which is reported. A section with neither
    // files, colours nor STOP gives MissingStop, and PURPLE is reported although BOGUS follows it.
    // Others rest on a skipped line: the indented TEXTCOLOR does not count, so the colour is
    // missing.
    const Case cases[] = {
        {"no block", "START news\n" + kComplete + "STOP news\n", problem(ScanProblem::LabelNotFound, "news")},
        {"other block", "BEGIN other\nSTART news\n" + kComplete + "STOP news\nEND other\n",
         problem(ScanProblem::LabelNotFound, "news")},
        {"empty file", "", problem(ScanProblem::LabelNotFound, "news")},
        {"unknown statement in section", configWith("news", kComplete + "COLOUR red\n"),
         problem(ScanProblem::UnknownStatement, "COLOUR")},
        {"keyword as written", configWith("news", "frobnicate x\n"), problem(ScanProblem::UnknownStatement, "frobnicate")},
        {"never stopped", "BEGIN tolmex\nSTART news\n" + kComplete + "END tolmex\n", problem(ScanProblem::MissingStop)},
        {"STOP wins over label check", "BEGIN tolmex\nSTART news\n", problem(ScanProblem::MissingStop)},
        {"no text color", configWith("news", "SOURCE a\nTARGET b\nPROMPTCOLOR WHITE\n"), problem(ScanProblem::MissingColorSpec)},
        {"indented color skipped", configWith("news", "SOURCE a\nTARGET b\n TEXTCOLOR WHITE\nPROMPTCOLOR WHITE\n"),
         problem(ScanProblem::MissingColorSpec)},
        {"color before files", configWith("news", "NOCOLOR\nSOURCE a\n"), problem(ScanProblem::MissingFileSpec)},
        {"empty SOURCE argument", configWith("news", "NOCOLOR\nSOURCE\nTARGET b\n"), problem(ScanProblem::MissingFileSpec)},
        {"refused color stops at once", configWith("news", "TEXTCOLOR WHITE\nPROMPTCOLOR PURPLE\nBOGUS\n"),
         problem(ScanProblem::UnknownPromptColor, "PURPLE")},
        {"color without argument", configWith("news", "TEXTCOLOR\n"), problem(ScanProblem::UnknownTextColor)},
        {"BLACK refused", configWith("news", "TEXTCOLOR BLACK\n"), problem(ScanProblem::UnknownTextColor, "BLACK")},
        {"blurb color", configWith("news", "BLURBCOLOR BLUE_ON_BLUE\n"), problem(ScanProblem::UnknownBlurbColor, "BLUE_ON_BLUE")},
        // START and END inside the section while the block is closed reach "any other".
        {"END closes block, START in section", "BEGIN tolmex\nSTART news\nEND tolmex\nSTART news\n",
         problem(ScanProblem::UnknownStatement, "START")},
        {"END twice in section", "BEGIN tolmex\nSTART news\nEND tolmex\nEND tolmex\n",
         problem(ScanProblem::UnknownStatement, "END")},
    };
    for (const Case& c : cases) EXPECT_EQ(scan(c.config).message(), c.message) << c.name;
}

TEST(ScanConfig, IgnoresCommentsOtherSectionsAndStatementsOutsideTheSection) {
    // The line that starts with a zero byte needs its length given: one zero, five letters and a
    // line end make 7. Built from the bare literal, the string would end at the zero and the line
    // would not be tested.
    const std::string config =
        "; comment\n% comment\n\n\tTAB indented\n BOGUS indented\n" + std::string("\0BOGUS\n", 7) +
        "bogus outside any block\nBLINK\n"
        "begin ToLmEx\n"
        "Start other\nBOGUS in another section\nstop other\n"
        "start NEWS\n" + kComplete + "Stop News\n"
        "BOGUS after the section\nBLINK\n"
        "End TOLMEX\n";
    const Scan result = scan(config);
    // Every BOGUS line stands where it must be ignored; one taken as a statement of the section
    // would show here as an unknown statement. The mixed case of BEGIN, START and their labels
    // must not matter either.
    EXPECT_EQ(result.message(), "<none>");
    EXPECT_EQ(result.section.sourcePath, "in.txt");
    EXPECT_EQ(result.section.targetPath, "out.bbs");
    // BLINK stands once before the block and once after the section's STOP, and neither may take
    // effect.
    EXPECT_FALSE(result.settings.blink);
}

TEST(ScanConfig, AppliesEveryStatement) {
    // The arguments carry extras on purpose. A semicolon right before the colour is passed over,
    // %x is cut from the target, words after YELLOW are ignored, the second EXITFILE replaces the
    // first, and 2x is read as 2.
    const Scan result = scan(configWith("news",
                                        "SOURCE in.txt ;the source\n"
                                        "TARGET out.bbs%x\n"
                                        "TEXTCOLOR ;WHITE_ON_BLUE\n"
                                        "PROMPTCOLOR YELLOW extra tokens\n"
                                        "BLURBCOLOR lightcyan_on_blue\n"
                                        "BLINK whatever\n"
                                        "ENTER\n"
                                        "BLURBTEXT  Weekly news ;comment\n"
                                        "BLURBREPEAT\n"
                                        "EXITFILE first\nEXITFILE second\n"
                                        "LOGFILE log.txt\n"
                                        "MAXBLANK 2x\n"));
    ASSERT_EQ(result.message(), "<none>");
    const DisplaySettings& s = result.settings;
    EXPECT_EQ(result.section.sourcePath, "in.txt");
    EXPECT_EQ(result.section.targetPath, "out.bbs");
    // WHITE_ON_BLUE is background 1 and foreground 15, so 1 * 16 + 15 = 31, or 0x1F.
    EXPECT_EQ(s.textAttribute, 0x1F);
    EXPECT_TRUE(s.textOnBackground);
    EXPECT_EQ(s.promptAttribute, 0x0E);
    EXPECT_EQ(s.blurbAttribute, 0x1B);
    EXPECT_TRUE(s.blurbOnBackground);
    EXPECT_TRUE(s.blink);
    EXPECT_EQ(s.pagePrompt, PagePrompt::Enter);
    // ENTER changes the prompt alone; FORCE is what sets this flag as well.
    EXPECT_FALSE(s.startWithForceByte);
    // Of the two spaces after the keyword, one separates and the other belongs to the text. The
    // space before the semicolon stays too.
    EXPECT_EQ(s.blurb, " Weekly news ");
    EXPECT_TRUE(s.blurbRepeat);
    EXPECT_FALSE(s.blurbDefer);
    EXPECT_EQ(s.exitFile, "second");
    EXPECT_EQ(s.logFile, "log.txt");
    EXPECT_EQ(s.maxBlank, 2);
}

TEST(ScanConfig, DefaultsAndCompletions) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> blurb;
        bool repeat;
        bool defer;
    };
    // The flags depend on each other once the section is complete: BLURBDEFER turns repeat on, and
    // without a BLURBTEXT both are cleared. A semicolon straight after the keyword acts as the
    // separator, while a percent sign ends the text, so "100% sure" leaves "100".
    const Case cases[] = {
        {"defer forces repeat", "BLURBTEXT Hi\nBLURBDEFER\n", "Hi", true, true},
        {"no blurb clears both", "BLURBREPEAT\nBLURBDEFER\n", std::nullopt, false, false},
        {"empty blurb text", "BLURBTEXT\n", "", false, false},
        {"semicolon start", "BLURBTEXT;Hello\n", "Hello", false, false},
        {"percent ends", "BLURBTEXT 100% sure\n", "100", false, false},
        {"second replaces first", "BLURBTEXT first\nBLURBTEXT second\n", "second", false, false},
        {"long blurb kept whole", "BLURBTEXT " + std::string(90, 'x') + "\n", std::string(90, 'x'), false, false},
    };
    for (const Case& c : cases) {
        const Scan result = scan(configWith("news", kComplete + c.body));
        ASSERT_EQ(result.message(), "<none>") << c.name;
        // The optional tells an absent blurb from an empty one: a BLURBTEXT without an argument
        // must give "", not nullopt.
        EXPECT_EQ(result.settings.blurb, c.blurb) << c.name;
        EXPECT_EQ(result.settings.blurbRepeat, c.repeat) << c.name;
        EXPECT_EQ(result.settings.blurbDefer, c.defer) << c.name;
    }
}

TEST(ScanConfig, NoColorEmptiesCodesButKeepsFlags) {
    // There is no PROMPTCOLOR here, yet the scan succeeds, because NOCOLOR also meets the demand
    // for colours. The background flags set by the two earlier colour statements outlast it.
    const Scan result = scan(configWith("news", "SOURCE a\nTARGET b\nTEXTCOLOR WHITE_ON_BLUE\nBLURBCOLOR RED_ON_GRAY\nNOCOLOR\nBLINK\n"));
    ASSERT_EQ(result.message(), "<none>");
    EXPECT_FALSE(result.settings.textAttribute.has_value());
    EXPECT_FALSE(result.settings.promptAttribute.has_value());
    EXPECT_FALSE(result.settings.blurbAttribute.has_value());
    EXPECT_TRUE(result.settings.textOnBackground);
    EXPECT_TRUE(result.settings.blurbOnBackground);
    EXPECT_TRUE(result.settings.blink);
}

TEST(ScanConfig, ForceSetsTheByteAndTheEnterPrompt) {
    const Scan result = scan(configWith("news", kComplete + "FORCE\n"));
    EXPECT_TRUE(result.settings.startWithForceByte);
    EXPECT_EQ(result.settings.pagePrompt, PagePrompt::Enter);
    // The same section without FORCE shows that More is the default, so the Enter above comes from
    // FORCE.
    EXPECT_EQ(scan(configWith("news", kComplete)).settings.pagePrompt, PagePrompt::More);
}

TEST(ScanConfig, CommandLineFilesWinOverSourceAndTarget) {
    Section section;
    section.sourcePath = "cmd.txt";
    section.targetPath = "cmd.bbs";
    // A SOURCE without an argument is a missing file in an ordinary scan. Here the query's true
    // says that the files are already in the section, so neither statement may fail the scan or
    // replace them.
    const std::string config = configWith("news", "SOURCE\nTARGET other.bbs\nNOCOLOR\n");
    MemorySource source(config);
    // "TARGET other.bbs" and its line end take 17 bytes, so this line cannot fit in the buffer and
    // has to be put together across refills.
    char buffer[16];
    DosTextReader reader(source, buffer, sizeof buffer);
    EXPECT_TRUE(scanConfig(reader, SectionQuery{"news", true}, section).succeeded());
    EXPECT_EQ(section.sourcePath, "cmd.txt");
    EXPECT_EQ(section.targetPath, "cmd.bbs");
}

TEST(ScanConfig, ASecondSectionWithTheSameLabelAppliesOnTop) {
    // The second section names neither MAXBLANK nor files. What the first one set must therefore
    // survive, while RED (4) replaces WHITE.
    const std::string config = configWith("news", kComplete + "MAXBLANK 3\n") + "BEGIN tolmex\nSTART news\nTEXTCOLOR RED\nBLINK\nSTOP news\nEND tolmex\n";
    const Scan result = scan(config);
    ASSERT_EQ(result.message(), "<none>");
    EXPECT_EQ(result.settings.textAttribute, 0x04);
    EXPECT_EQ(result.settings.maxBlank, 3);
    EXPECT_TRUE(result.settings.blink);
}

// The section stays open after END closes the block; its statements keep applying until STOP.
TEST(ScanConfig, SectionOutlivesItsBlock) {
    const Scan result = scan("BEGIN tolmex\nSTART news\nEND tolmex\n" + kComplete + "MAXBLANK 65535\nSTOP news\n");
    ASSERT_EQ(result.message(), "<none>");
    // 65535 comes back as -1, the value its 16 bits have as a signed number.
    EXPECT_EQ(result.settings.maxBlank, -1);
}

// A line longer than 254 bytes comes back as two reads; the second is a line of its own.
TEST(ScanConfig, ReadsAtMost254BytesALine) {
    // "; " and 252 letters fill the 254 bytes exactly, so MAXBLANK begins the second read and
    // counts as a statement although it stands on a comment's line.
    const Scan split = scan(configWith("news", kComplete + "; " + std::string(252, 'x') + "MAXBLANK 4\n"));
    ASSERT_EQ(split.message(), "<none>");
    EXPECT_EQ(split.settings.maxBlank, 4);
    // One letter fewer leaves room for the B of BLINK in the first read, and the second starts
    // with LINK.
    EXPECT_EQ(scan(configWith("news", kComplete + "; " + std::string(251, 'x') + "BLINK\n")).message(),
              problem(ScanProblem::UnknownStatement, "LINK"));
}

// Gives nullopt if reading fails, which differs from an empty list of sections. The buffer is only
// 32 bytes, so even short configurations need refills.
std::optional<ScannedSections> scanAll(const std::string& config) {
    MemorySource source(config);
    char buffer[32];
    DosTextReader reader(source, buffer, sizeof buffer);
    return scanAllSections(reader);
}

// Keeps the order of the sections and passes a failed read on as nullopt, so that it cannot pass
// for a file without sections.
std::optional<std::vector<std::string>> labelsOf(const std::string& config) {
    const std::optional<ScannedSections> sections = scanAll(config);
    if (!sections) return std::nullopt;
    std::vector<std::string> labels;
    for (const ScannedSection& section : *sections) labels.push_back(section.label);
    return labels;
}

TEST(ScanAllSections, StartsInsideTheBlockInTheirFirstOrder) {
    struct Case {
        const char* name;
        std::string config;
        std::vector<std::string> labels;
    };
    // A label that comes again in another case is listed once, as first written. A START counts
    // without its STOP. The literal with the UTF-8 mark is split because the B and E of BEGIN are
    // hex digits and would otherwise join the escape before them.
    const Case cases[] = {
        {"two sections", "BEGIN tolmex\nSTART a\nSTOP a\nSTART b\nSTOP b\nEND tolmex\n", {"a", "b"}},
        {"a label again in another case", "BEGIN tolmex\nSTART News\nSTOP News\nSTART x\nSTOP x\nSTART NEWS\nSTOP NEWS\nEND tolmex\n",
         {"News", "x"}},
        {"outside the block or in another", "START out\nBEGIN other\nSTART theirs\nEND other\nBEGIN TOLMEX\nSTART ours\nEND tolmex\n",
         {"ours"}},
        {"comments and indented lines", "BEGIN tolmex\n;START c\n START i\n%START p\nstart \t lower ;x\nEND tolmex\n", {"lower"}},
        {"a START without a label", "BEGIN tolmex\nSTART\nSTART ;\nEND tolmex\n", {}},
        {"the UTF-8 mark", "\xEF\xBB\xBF" "BEGIN tolmex\nSTART m\nEND tolmex\n", {"m"}},
        {"no block", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labelsOf(c.config), c.labels) << c.name;
    }
}

// One pass over the file gives every section what a scan for its label alone gives: the same
// problem, files and display file, through nesting, repeats, a section outliving its block and
// a bad statement in one section only.
TEST(ScanAllSections, EachSectionAsItsOwnScanMakesIt) {
    const std::string files = "SOURCE s.txt\nTARGET t.bbs\n";
    // inner stands first within outer and later by itself, so its statements come from two places.
    // unstopped has no STOP, late goes on after END with ENTER, and PLAIN in a second block adds
    // BLINK to the first section, plain.
    const std::string config =
        "BEGIN tolmex\n"
        "START plain\n" + files + "NOCOLOR\nSTOP plain\n"
        "START outer\n" + files + "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\n"
        "START inner\nBLURBTEXT Both see this\nSTOP inner\nMAXBLANK 1\nSTOP outer\n"
        "START inner\n" + files + "NOCOLOR\nSTOP inner\n"
        "START broken\n" + files + "NOCOLOR\nBOGUS\nSTOP broken\n"
        "START unstopped\n" + files + "NOCOLOR\n"
        "START nofiles\nNOCOLOR\nSTOP nofiles\n"
        "START late\n" + files + "NOCOLOR\nEND tolmex\nENTER\nSTOP late\n"
        "BEGIN tolmex\nSTART PLAIN\nBLINK\nSTOP plain\nEND tolmex\n";
    const std::string source = "one\n\n\n\ntwo\n";
    const std::optional<ScannedSections> all = scanAll(config);
    ASSERT_TRUE(all.has_value());
    std::vector<std::string> labels;
    for (const ScannedSection& scanned : *all) labels.push_back(scanned.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"plain", "outer", "inner", "broken", "unstopped", "nofiles", "late"}));
    std::set<std::string> messages;
    for (const ScannedSection& scanned : *all) {
        // The section, source and reader are new for each label, so nothing from one scan can
        // reach the next.
        Section alone;
        MemorySource input(config);
        char buffer[32];
        DosTextReader reader(input, buffer, sizeof buffer);
        const ScanOutcome outcome = scanConfig(reader, SectionQuery{scanned.label, false}, alone);
        // Includes the word, so the same problem with a different word still counts as a
        // difference.
        const auto describe = [](const ScanOutcome& o) {
            return o.succeeded() ? std::string("<none>") : std::to_string(static_cast<int>(o.error->problem)) + " " + o.error->word;
        };
        EXPECT_EQ(describe(scanned.outcome), describe(outcome)) << scanned.label;
        messages.insert(describe(outcome));
        // After a problem only the outcomes have to agree; the files and settings are compared for
        // sections that succeeded.
        if (!outcome.succeeded()) continue;
        EXPECT_EQ(scanned.section.sourcePath, alone.sourcePath) << scanned.label;
        EXPECT_EQ(scanned.section.targetPath, alone.targetPath) << scanned.label;
        // Comparing the finished bytes covers the settings that shape the display file without
        // naming each one. Hex makes a difference readable when the check fails.
        EXPECT_EQ(hex(test::displayFileOf(scanned.section, source)), hex(test::displayFileOf(alone, source))) << scanned.label;
    }
    // The case covers success and several problems, not only one of them.
    EXPECT_GE(messages.size(), 4u);
}

TEST(ScanAllSections, NothingOnAReadError) {
    struct FailingSource final : ByteSource {
        std::size_t read(char*, std::size_t, bool& failed) override {
            // The flag alone marks the error. An empty configuration that reads without failure
            // gives an empty list, as the "no block" row shows, so the two must not be confused.
            failed = true;
            return 0;
        }
    } source;
    char buffer[32];
    DosTextReader reader(source, buffer, sizeof buffer);
    EXPECT_FALSE(scanAllSections(reader).has_value());
}

}  // namespace
}  // namespace tolmex
