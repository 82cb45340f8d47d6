// End-to-end runs of the built binary: argument forms, the config file's location, every message.
#include "driver/run.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "support/bytes.hpp"
#include "support/process.hpp"
#include "textio/ascii.hpp"

namespace tolmex {
namespace {

using test::afterBanner;
using test::configWith;
using test::readFile;
using test::runBinary;
using test::TempDir;
using test::writeFile;

// Goes to standard error with status 1, after the banner unless the run is quiet.
const std::string kUsage = "Usage:\nTOLMEX [<source> <target>] <label> [config file]\n";
// Ends the messages of a run that succeeded without `-q`; under `--all` one failed section is
// enough to put the list of failures in its place.
const std::string kDone = "Processing complete - Thanks for using Tolmex!\n";

// A directory with a source and config files that each name their own target.
class RunTest : public ::testing::Test {
protected:
    // The four configs share label, source and colour and differ in TARGET alone, so the display
    // file that appears tells which config was read. A new config here needs a target name of its
    // own.
    void SetUp() override {
        writeFile(dir / "in.txt", "hello\n");
        writeFile(dir / "tolmex.cfg", configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET default.bbs\n"));
        writeFile(dir / "moltave.cfg", configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET moltave.bbs\n"));
        writeFile(dir / "tolmexenv.cfg", configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET tolmexenv.bbs\n"));
        writeFile(dir / "named.cfg", configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET named.bbs\n"));
    }
    // Tells only that the file exists; tests that care about its bytes read it themselves.
    bool made(const std::string& name) const { return std::filesystem::exists(dir / name); }

    TempDir dir;
};

// One to four arguments are valid forms, so the test takes the counts on either side, none and
// five.
TEST_F(RunTest, UsageForAnyOtherArgumentCount) {
    // Both elements spell out their type because the loop deduces its list from them, and a bare
    // pair of braces has no type to deduce.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"a", "b", "c", "d", "e"}}) {
        const test::RunResult run = runBinary(dir.path(), arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(afterBanner(run.errors), kUsage);
        EXPECT_EQ(run.output, "");
    }
}

// Follows the choice of config file: an argument comes before the environment, TOLMEX before
// MOLTAVE, and tolmex.cfg is the default. It checks both the name shown and the target made, since
// either alone could be right by accident.
TEST_F(RunTest, ConfigFileFromArgumentEnvironmentOrDefault) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        test::Environment environment;
        // The file the run must make, as named on disk; the loop upper-cases a copy of it for the
        // expected message.
        std::string target;
        std::string shownConfig;
    };
    // In forms 3 and 4 the target argument replaces the TARGET of the config. With MOLTAVE set,
    // form 3 must make form3.bbs although moltave.cfg names moltave.bbs; the shown config name
    // still proves which file was read.
    const Case cases[] = {
        {"default name", {"news"}, {}, "default.bbs", "TOLMEX.CFG"},
        {"MOLTAVE", {"news"}, {{"MOLTAVE", "moltave.cfg"}}, "moltave.bbs", "MOLTAVE.CFG"},
        {"TOLMEX wins", {"news"}, {{"MOLTAVE", "moltave.cfg"}, {"TOLMEX", "tolmexenv.cfg"}}, "tolmexenv.bbs", "TOLMEXENV.CFG"},
        {"empty TOLMEX wins too", {"news"}, {{"MOLTAVE", "moltave.cfg"}, {"TOLMEX", ""}}, "default.bbs", "TOLMEX.CFG"},
        {"names match exactly", {"news"}, {{"tolmex", "tolmexenv.cfg"}, {"Moltave", "moltave.cfg"}}, "default.bbs", "TOLMEX.CFG"},
        {"form 2 ignores the environment", {"news", "named.cfg"}, {{"MOLTAVE", "moltave.cfg"}, {"TOLMEX", "tolmexenv.cfg"}},
         "named.bbs", "NAMED.CFG"},
        {"form 3", {"in.txt", "form3.bbs", "news"}, {{"MOLTAVE", "moltave.cfg"}}, "form3.bbs", "MOLTAVE.CFG"},
        {"form 4", {"in.txt", "form4.bbs", "News", "named.cfg"}, {{"TOLMEX", "tolmexenv.cfg"}}, "form4.bbs", "NAMED.CFG"},
    };
    for (const Case& c : cases) {
        const test::RunResult run = runBinary(dir.path(), c.arguments, c.environment);
        EXPECT_EQ(run.status, 0) << c.name;
        // The label is the third argument in the forms that name the files and the first in the
        // short forms: {"news", "named.cfg"} has two arguments, so index 0 is taken.
        std::string label = c.arguments.size() >= 3 ? c.arguments[2] : c.arguments[0];
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a plain char from 80 up may be.
        for (char& byte : label) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
        std::string target = c.target;
        for (char& byte : target) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
        EXPECT_EQ(afterBanner(run.errors), "Scanning `" + c.shownConfig + "' for label `" + label + "'\n\nReading `IN.TXT', writing `" +
                                               target + "'\n\n" + kDone)
            << c.name;
        EXPECT_TRUE(made(c.target)) << c.name;
        // Several cases share default.bbs. Left in place, it would let a later case pass on a file
        // that an earlier one made.
        std::filesystem::remove(dir / c.target);
        EXPECT_EQ(run.output, "");
    }
}

// Each config is broken in the way its message tells, and the last part of standard error must be
// that message. Failures that come after the config is read must leave no target behind.
TEST_F(RunTest, ErrorsEndTheRunWithStatusOne) {
    // Written by hand because the section must stay open at the end of the file.
    writeFile(dir / "nostop.cfg", "BEGIN tolmex\nSTART news\nNOCOLOR\n");
    writeFile(dir / "nofiles.cfg", configWith("news", "NOCOLOR\n"));
    writeFile(dir / "badstmt.cfg", configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET t.bbs\nCOLOR\n"));
    // `white' in lower case is a valid colour, so the complaint is about Purple, shown as written.
    // The section names no files either, and the colour is what gets reported.
    writeFile(dir / "badcolor.cfg", configWith("news", "TEXTCOLOR white\nPROMPTCOLOR Purple\n"));
    writeFile(dir / "nocolor.cfg", configWith("news", "SOURCE in.txt\nTARGET t.bbs\n"));
    writeFile(dir / "missing.cfg", configWith("news", "NOCOLOR\nSOURCE absent.txt\nTARGET t.bbs\n"));
    // A folder given as the config file fails with "Can't read" and not "Can't open", after the
    // scanning line has been shown.
    std::filesystem::create_directory(dir / "sub");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"news", "absent.cfg"}, "Can't open config file `ABSENT.CFG'\n  absent.cfg: No such file or directory\n"},
        {{"news", "sub"}, "Can't read config file `SUB'\n"},
        {{"other", "named.cfg"}, "Label `OTHER' not found\n"},
        {{"news", "nostop.cfg"}, "Missing STOP statement\n"},
        {{"news", "nofiles.cfg"}, "Missing file spec\n"},
        {{"news", "badstmt.cfg"}, "Unknown statement: `COLOR'\n"},
        {{"news", "badcolor.cfg"}, "Unknown PromptColor: `Purple'\n"},
        {{"news", "nocolor.cfg"}, "Missing color spec\n"},
    };
    for (const Case& c : cases) {
        const test::RunResult run = runBinary(dir.path(), c.arguments);
        EXPECT_EQ(run.status, 1) << c.message;
        const std::string shown = afterBanner(run.errors);
        // True where the expected message is that the config file could not be opened. That
        // failure comes before the `Scanning' line, so the check below expects the line in exactly
        // the other cases.
        const bool opened = c.message.rfind("Can't open config", 0) == 0;
        // Compares the tail of the output, as most cases have the scanning line in front. The min
        // keeps the subtraction from wrapping below zero when less was shown than expected.
        EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), c.message.size())), c.message);
        EXPECT_EQ(shown.rfind("Scanning `", 0) == 0, !opened) << shown;
        EXPECT_FALSE(made("t.bbs"));
    }
    // Kept out of the table so that the full text is compared: the source fails to open before any
    // `Reading' line, and t.bbs must not have been made by then.
    const test::RunResult missing = runBinary(dir.path(), {"news", "missing.cfg"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(afterBanner(missing.errors), "Scanning `MISSING.CFG' for label `NEWS'\n\nCan't open source file `ABSENT.TXT'\n"
                                             "  absent.txt: No such file or directory\n");
    EXPECT_FALSE(made("t.bbs"));

    // The source and the config are good here, so the missing folder of the target is the one
    // cause. The added hint in parentheses separates this from a missing source, for which the
    // system's text is the same.
    const test::RunResult noTarget = runBinary(dir.path(), {"in.txt", "nodir/out.bbs", "news", "named.cfg"});
    EXPECT_EQ(noTarget.status, 1);
    EXPECT_EQ(afterBanner(noTarget.errors), "Scanning `NAMED.CFG' for label `NEWS'\n\nCan't open target file `NODIR/OUT.BBS'\n"
                                              "  nodir/out.bbs: No such file or directory (its folder is missing)\n");
}

TEST_F(RunTest, LabelMatchesInAnyCaseAndIsShownUpperCased) {
    // Label and block words differ in case between opening and closing lines, and the argument
    // differs from both, so each comparison has to ignore case.
    writeFile(dir / "mixed.cfg", "Begin TOLMEX\nStart NeWs\nNOCOLOR\nSOURCE in.txt\nTARGET mixed.bbs\nstop news\nend tolmex\n");
    const test::RunResult run = runBinary(dir.path(), {"nEwS", "mixed.cfg"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(afterBanner(run.errors),
              "Scanning `MIXED.CFG' for label `NEWS'\n\nReading `IN.TXT', writing `MIXED.BBS'\n\n" + kDone);
    // The full display file of one line without colour or blurb; the source's 0A comes out as 0D
    // 0A. A hex escape in a literal takes every hex digit that follows, which is harmless here
    // because h and R are not hex digits.
    EXPECT_EQ(readFile(dir / "mixed.bbs"), "\x0B\x0Chello\r\n\x19\x20\x4F\r\n\x19\x20\x4F\x16\x03\r\nPress ENTER to continue...\x0FR| \r\n");
}

}  // namespace
}  // namespace tolmex

namespace tolmex {
namespace {

// What the source's filters met is reported before the completion message, each count once.
// The notes a sysop would want, each only where it applies, in a fixed order.
TEST_F(RunTest, FilterCountsAreReportedAfterASuccessfulRun) {
    struct Case {
        const char* name;
        // The section's statements without SOURCE and TARGET, which the run gets as arguments
        // instead.
        std::string body;
        // Literals are split after an escape such as "\x1A" where the next letter is a hex digit,
        // or the compiler would read on into it. Where a 00 is inside, the length is given too,
        // since a plain literal would end there.
        std::string source;
        // What stands between the `Reading' line and the completion message; each note brings its
        // own blank line.
        std::string report;
    };
    // Three characters outside the set are two in the source and one in the blurb. A blurb of 90
    // letters and one such character is 91 columns wide, as it is written as a single `?'. Bytes
    // behind a 1A count as unread and nothing else: in "\x82\0\xC9\n\x1A\x80" two bytes are not
    // UTF-8 and one is unread. The Notepad text has six bytes from 80 up, E9, 85, FC, 93, 94 and
    // 80, hence 6. Under a CHARSET statement the notes on a missing one stay away.
    const Case cases[] = {
        {"nothing to report", "NOCOLOR\nCHARSET UTF-8\nNOCODES\n", "plain \xC3\xA9\n", ""},
        {"characters outside the set, blurb included", "NOCOLOR\nCHARSET UTF-8\nBLURBTEXT \xE6\x97\xA5\n",
         "\xE2\x98\xBA \xF0\x9F\x98\x80\n", "Characters not in the PC character set, written as `?': 3\n\n"},
        {"bytes that are not UTF-8, a dropped part of a read included", "NOCOLOR\nCHARSET UTF-8\n",
         std::string("\x82\0\xC9\n\x1A\x80", 6),
         "Bytes that are not UTF-8, kept as they are: 2\n\nBytes after the end-of-file mark (1A), not read: 1\n\n"},
        {"a source with the mark and no statement", "NOCOLOR\n", "\xEF\xBB\xBF\xE2\x98\xBA\xFF\n",
         "Characters not in the PC character set, written as `?': 1\n\nBytes that are not UTF-8, kept as they are: 1\n\n"},
        {"control bytes removed, counted to the end of data", "NOCOLOR\nNOCODES\nCHARSET UTF-8\n", "a\x0F" "FEVIL\xE6\x97\xA5\n\x1A\x01",
         "Characters not in the PC character set, written as `?': 1\n\nControl bytes removed from the text: 1\n\n"
         "Bytes after the end-of-file mark (1A), not read: 1\n\n"},
        {"a 1A before the end of the file", "NOCOLOR\n", "text\n\x1A" "after\n", "Bytes after the end-of-file mark (1A), not read: 6\n\n"},
        {"a 1A as the file's last byte leaves nothing unread", "NOCOLOR\n", "text\n\x1A", ""},
        {"a blurb of 79 fits", "NOCOLOR\nBLURBTEXT " + std::string(79, 'b') + "\n", "text\n", ""},
        {"a blurb of 80 takes two rows", "NOCOLOR\nBLURBTEXT " + std::string(80, 'b') + "\n", "text\n",
         "Blurb wider than 79 columns, shown on more than one row: 80\n\n"},
        {"an empty source, after the other notes", "NOCOLOR\nCHARSET UTF-8\nBLURBTEXT " + std::string(90, 'b') + "\xE6\x97\xA5\n", "",
         "Blurb wider than 79 columns, shown on more than one row: 91\n\nCharacters not in the PC character set, written as `?': 1\n\n"
         "Source is empty: the display file holds no text\n\n"},
        {"a source that ends at once", "NOCOLOR\n", "\x1A" "after the end\n",
         "Bytes after the end-of-file mark (1A), not read: 14\n\nSource is empty: the display file holds no text\n\n"},
        {"one empty line is not an empty source", "NOCOLOR\n", "\n", ""},
        {"MAXBLANK below 0 drops every line", "NOCOLOR\nMAXBLANK -1\n", "text\n\n",
         "MAXBLANK is below 0: every line of the source was dropped\n\n"},
        {"MAXBLANK below 0 and an empty source: the source's note alone", "NOCOLOR\nMAXBLANK -1\n", "",
         "Source is empty: the display file holds no text\n\n"},
        {"UTF-8 without CHARSET, after the blurb's note and before the end's", "NOCOLOR\nBLURBTEXT " + std::string(80, 'b') + "\n",
         "caf\xC3\xA9 \xE2\x94\x80\n\x1A\xFF",
         "Blurb wider than 79 columns, shown on more than one row: 80\n\nUTF-8 characters read as PC bytes (no CHARSET statement): 2\n\n"
         "Bytes after the end-of-file mark (1A), not read: 1\n\n"},
        {"UTF-8 without CHARSET, control bytes removed", "NOCOLOR\nNOCODES\n", "\x01\xC3\xA9\n",
         "UTF-8 characters read as PC bytes (no CHARSET statement): 1\n\nControl bytes removed from the text: 1\n\n"},
        {"PC bytes that are not UTF-8 are taken silently", "NOCOLOR\n", "caf\xC3\xA9 \x82\n", ""},
        {"Notepad's ANSI text", "NOCOLOR\n", "Caf\xE9 \x85 J\xFCrgen \x93quoted\x94 5 \x80\n",
         "Windows-1252 characters read as PC bytes (no CHARSET WINDOWS-1252 statement): 6\n\n"},
        {"PC text is no Windows-1252 text", "NOCOLOR\n", "K\x94ln, \x81" "ber Caf\x82s \xC4\xC4\xC4\n", ""},
        {"a box drawn in PC bytes neither", "NOCOLOR\n", "\xDA\xC4\xC4\xC4\xBF\n\xB3 x \xB3\n", ""},
        {"CHARSET WINDOWS-1252 says what it is", "NOCOLOR\nCHARSET WINDOWS-1252\n", "Caf\xE9\n", ""},
        {"CHARSET CP437 says the bytes are PC bytes", "NOCOLOR\nCHARSET CP437\n", "caf\xC3\xA9\n", ""},
    };
    for (const Case& c : cases) {
        writeFile(dir / "filters.cfg", configWith("news", c.body));
        writeFile(dir / "filtered.txt", c.source);
        // All four arguments are given because these configs name no files; without source and
        // target the run would end with "Missing file spec".
        const test::RunResult run = runBinary(dir.path(), {"filtered.txt", "filtered.bbs", "news", "filters.cfg"});
        // Notes do not change the status, even when the display file holds no text.
        EXPECT_EQ(run.status, 0) << c.name;
        // An exact comparison, which fixes the order of the notes as well as their numbers.
        EXPECT_EQ(afterBanner(run.errors), "Scanning `FILTERS.CFG' for label `NEWS'\n\nReading `FILTERED.TXT', writing `FILTERED.BBS'\n\n" +
                                               c.report + kDone)
            << c.name;
    }
}

// These statements take a value only if it is valid as a whole, unlike MAXBLANK, which reads `2x'
// as 2. The message repeats the value as the config has it, without upper-casing.
TEST_F(RunTest, NewStatementsRefuseBadValuesAsWritten) {
    struct Case {
        std::string statement;
        std::string message;
    };
    // The numbers lie just outside the ranges (TABS 0 and 80, PAGELENGTH 9 and 101) or are written
    // in a refused way: a sign, a leading zero, trailing letters. 99999999999 does not fit in 32
    // bits, so a conversion that wrapped could turn it into something valid.
    const Case cases[] = {
        {"CHARSET latin2", "Unknown Charset: `latin2'\n"},
        {"CHARSET", "Unknown Charset: `'\n"},
        {"TABS 0", "Bad TABS value: `0'\n"},
        {"TABS 80", "Bad TABS value: `80'\n"},
        {"TABS +4", "Bad TABS value: `+4'\n"},
        {"TABS 080", "Bad TABS value: `080'\n"},
        {"TABS 99999999999", "Bad TABS value: `99999999999'\n"},
        {"TABS", "Bad TABS value: `'\n"},
        {"PAGELENGTH 9", "Bad PAGELENGTH value: `9'\n"},
        {"PAGELENGTH 101", "Bad PAGELENGTH value: `101'\n"},
        {"PAGELENGTH 25x", "Bad PAGELENGTH value: `25x'\n"},
        {"PAGELENGTH", "Bad PAGELENGTH value: `'\n"},
        {"COLORCODES ANSI", "Bad COLORCODES value: `ANSI'\n"},
        {"COLORCODES", "Bad COLORCODES value: `'\n"},
    };
    for (const Case& c : cases) {
        // The statement under test follows a section that is complete without it, so nothing else
        // can make the run fail.
        writeFile(dir / "bad.cfg", configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET t.bbs\n" + c.statement + "\n"));
        const test::RunResult run = runBinary(dir.path(), {"news", "bad.cfg"});
        EXPECT_EQ(run.status, 1) << c.statement;
        EXPECT_EQ(afterBanner(run.errors), "Scanning `BAD.CFG' for label `NEWS'\n\n" + c.message) << c.statement;
        EXPECT_FALSE(made("t.bbs"));
    }
}

// A config file saved with the UTF-8 mark before its first statement still finds its label.
TEST_F(RunTest, AConfigFileMayStartWithTheUtf8Mark) {
    // The mark's three bytes stand right before BEGIN. Taken as part of that line they would hide
    // the start of the block, and the label would not be found.
    writeFile(dir / "marked.cfg", "\xEF\xBB\xBF" + configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET marked.bbs\n"));
    const test::RunResult run = runBinary(dir.path(), {"news", "marked.cfg"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(made("marked.bbs"));
}

}  // namespace
}  // namespace tolmex

namespace tolmex {
namespace {

// Gives names the form the messages show them in; the cast keeps bytes from 80 up within what
// toupper accepts.
std::string upper(std::string text) {
    for (char& byte : text) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    return text;
}

// The messages of one section's successful run within --all.
std::string sectionRun(const std::string& config, const std::string& label, const std::string& source, const std::string& target) {
    // Ends with a blank line, so the messages of sections that run one after another can be joined
    // as they are, with kDone or the list of failures behind them.
    return "Scanning `" + upper(config) + "' for label `" + upper(label) + "'\n\nReading `" + upper(source) + "', writing `" +
           upper(target) + "'\n\n";
}

// Put into each target before a run; a target that still holds it afterwards was not written.
const std::string kOld = "old display file\r\n";
// What in.txt, the single line "hello", becomes under NOCOLOR without a blurb. Tests that run
// other text or statements cannot use it.
const std::string kHelloDisplay = "\x0B\x0Chello\r\n\x19\x20\x4F\r\n\x19\x20\x4F\x16\x03\r\nPress ENTER to continue...\x0FR| \r\n";

// ASCII text as a Windows editor saves it in UTF-16 LE, with its mark.
std::string utf16LittleEndian(std::string_view ascii) {
    // The mark FF FE comes first, low byte before high byte.
    std::string out = "\xFF\xFE";
    // Each ASCII character becomes its byte and a 00, so `B' gives 42 00. The braced list keeps
    // that 00, where a C string would stop at it.
    for (const char c : ascii) out.append({c, '\0'});
    return out;
}

// Covers `--all`: which sections run, in what order, what is shown, and what is left in the
// targets. A failed section must neither stop the later ones nor touch its own target, yet it
// makes the final status 1.
TEST_F(RunTest, AllRunsEverySectionOfTheConfigFile) {
    // A complete section that converts in.txt; callers add the BEGIN and END lines, which lets one
    // case place sections outside the block.
    auto section = [](const std::string& label, const std::string& target) {
        return "START " + label + "\nNOCOLOR\nSOURCE in.txt\nTARGET " + target + "\nSTOP " + label + "\n";
    };
    struct Case {
        const char* name;
        std::string config;
        std::vector<std::string> arguments;
        test::Environment environment;
        int status;
        std::string messages;                 // after the banner
        std::vector<std::string> written;     // targets that hold the display file of in.txt
        std::vector<std::string> unchanged;   // targets that still hold the old file
    };
    const std::string two = "BEGIN tolmex\n" + section("one", "one.bbs") + section("two", "two.bbs") + "END tolmex\n";
    // The two bad sections stand between good ones, so two.bbs is written only if the run goes on
    // after a failure. One fails on its source, the other on having no files at all.
    const std::string failing = "BEGIN tolmex\n" + section("one", "one.bbs") +
                                "START bad\nNOCOLOR\nSOURCE absent.txt\nTARGET bad.bbs\nSTOP bad\n" +
                                "START nofiles\nNOCOLOR\nSTOP nofiles\n" + section("two", "two.bbs") + "END tolmex\n";
    // Neither News section can run alone: the first lacks a TARGET, the second a SOURCE. Together
    // they give one run, which comes at the place of the first, before `other'.
    const std::string repeated = "BEGIN tolmex\nSTART News\nNOCOLOR\nSOURCE in.txt\nSTOP News\n" + section("other", "other.bbs") +
                                 "START NEWS\nTARGET news.bbs\nSTOP NEWS\nEND tolmex\n";
    // Sections before the block and in another program's block look just like ours, and must be
    // passed over.
    const std::string outside = section("out", "out.bbs") + "BEGIN other\n" + section("theirs", "theirs.bbs") + "END other\n" +
                                "BEGIN tolmex\n" + section("ours", "ours.bbs") + "END tolmex\n";
    // The failing config has four sections, of which BAD and NOFILES fail, hence "2 of 4". Without
    // `-q` a failure stands under its own scanning line and ends with a blank line; with `-q`
    // those lines are gone, so each failure is led by its section's name. The completion message
    // appears only where no section failed.
    const Case cases[] = {
        {"two sections", two, {"--all", "all.cfg"}, {}, 0,
         sectionRun("all.cfg", "one", "in.txt", "one.bbs") + sectionRun("all.cfg", "two", "in.txt", "two.bbs") + kDone,
         {"one.bbs", "two.bbs"}, {}},
        {"config from TOLMEX", two, {"--all"}, {{"MOLTAVE", "nothing.cfg"}, {"TOLMEX", "all.cfg"}}, 0,
         sectionRun("all.cfg", "one", "in.txt", "one.bbs") + sectionRun("all.cfg", "two", "in.txt", "two.bbs") + kDone,
         {"one.bbs", "two.bbs"}, {}},
        {"a label again in another case runs once, both sections applied", repeated, {"--all", "all.cfg"}, {}, 0,
         sectionRun("all.cfg", "News", "in.txt", "news.bbs") + sectionRun("all.cfg", "other", "in.txt", "other.bbs") + kDone,
         {"news.bbs", "other.bbs"}, {}},
        {"the same in a UTF-16 config file", utf16LittleEndian(repeated), {"--all", "all.cfg"}, {}, 0,
         sectionRun("all.cfg", "News", "in.txt", "news.bbs") + sectionRun("all.cfg", "other", "in.txt", "other.bbs") + kDone,
         {"news.bbs", "other.bbs"}, {}},
        {"failing sections do not stop the others", failing, {"--all", "all.cfg"}, {}, 1,
         sectionRun("all.cfg", "one", "in.txt", "one.bbs") + "Scanning `ALL.CFG' for label `BAD'\n\nCan't open source file `ABSENT.TXT'\n"
             "  absent.txt: No such file or directory\n\n" +
             "Scanning `ALL.CFG' for label `NOFILES'\n\nMissing file spec\n\n" + sectionRun("all.cfg", "two", "in.txt", "two.bbs") +
             "Sections that failed: 2 of 4: BAD, NOFILES\n",
         {"one.bbs", "two.bbs"}, {"bad.bbs"}},
        {"quiet: only the failures, each named, and the summary", failing, {"-q", "--all", "all.cfg"}, {}, 1,
         "Section `BAD': Can't open source file `ABSENT.TXT'\n  absent.txt: No such file or directory\n"
         "Section `NOFILES': Missing file spec\n"
         "Sections that failed: 2 of 4: BAD, NOFILES\n",
         {"one.bbs", "two.bbs"}, {"bad.bbs"}},
        {"quiet and all well: nothing at all", two, {"--quiet", "--all", "all.cfg"}, {}, 0, "", {"one.bbs", "two.bbs"}, {}},
        {"only sections inside the block", outside, {"--all", "all.cfg"}, {}, 0,
         sectionRun("all.cfg", "ours", "in.txt", "ours.bbs") + kDone, {"ours.bbs"}, {"out.bbs", "theirs.bbs"}},
        {"no sections", "BEGIN tolmex\nEND tolmex\nSTART loose\n", {"--all", "all.cfg"}, {}, 1, "No sections in `ALL.CFG'\n", {}, {}},
        {"a missing config", two, {"--all", "absent.cfg"}, {}, 1,
         "Can't open config file `ABSENT.CFG'\n  absent.cfg: No such file or directory\n", {}, {"one.bbs"}},
    };
    for (const Case& c : cases) {
        // Resets every target that any case uses, whether or not this one does. Leftovers of an
        // earlier case would otherwise pass for files written now. A new case with a new target
        // must add its name here.
        for (const char* target : {"one.bbs", "two.bbs", "bad.bbs", "news.bbs", "other.bbs", "out.bbs", "theirs.bbs", "ours.bbs"}) {
            writeFile(dir / target, kOld);
        }
        writeFile(dir / "all.cfg", c.config);
        const test::RunResult run = runBinary(dir.path(), c.arguments, c.environment);
        EXPECT_EQ(run.status, c.status) << c.name;
        // A quiet run prints no banner, so its output is compared whole; passing it through
        // afterBanner would look for something that is not there.
        const bool quiet = c.arguments[0] == "-q" || c.arguments[0] == "--quiet";
        EXPECT_EQ(quiet ? run.errors : afterBanner(run.errors), c.messages) << c.name;
        for (const std::string& target : c.written) EXPECT_EQ(readFile(dir / target), kHelloDisplay) << c.name << ": " << target;
        // bad.bbs must keep its old text: the missing source has to be noticed before the target
        // is emptied.
        for (const std::string& target : c.unchanged) EXPECT_EQ(readFile(dir / target), kOld) << c.name << ": " << target;
    }
}

// Only alone (or before a config file) is --all the option; in the long forms it is a word.
// --quiet (or -q) standing first: no banner, progress, notes or completion; failures as ever.
TEST_F(RunTest, QuietShowsOnlyFailures) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string errors;
        // The target that must hold the display file of in.txt, or nullptr where the run fails.
        const char* written;
    };
    // `-q` does not count as an argument of the form that follows. Alone it leaves none and before
    // five words it leaves five, and both give the usage text, here without the banner.
    const Case cases[] = {
        {{"-q", "news", "named.cfg"}, 0, "", "named.bbs"},
        {{"--quiet", "in.txt", "quiet.bbs", "news", "named.cfg"}, 0, "", "quiet.bbs"},
        {{"-q", "in.txt", "short.bbs", "news"}, 0, "", "short.bbs"},
        {{"-q", "nothing", "named.cfg"}, 1, "Label `NOTHING' not found\n", nullptr},
        {{"-q", "absent.txt", "x.bbs", "news", "named.cfg"}, 1,
         "Can't open source file `ABSENT.TXT'\n  absent.txt: No such file or directory\n", nullptr},
        {{"-q"}, 1, kUsage, nullptr},
        {{"-q", "a", "b", "c", "d", "e"}, 1, kUsage, nullptr},
    };
    for (const Case& c : cases) {
        const test::RunResult run = runBinary(dir.path(), c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[1];
        EXPECT_EQ(run.errors, c.errors) << c.arguments.size();
        // readFile needs a name, so the failing cases, which have none, skip the check.
        if (c.written != nullptr) {
            EXPECT_EQ(readFile(dir / c.written), kHelloDisplay) << c.written;
        }
    }
}

// Under --quiet a run that succeeded still tells what may be lost, and only that; exit 0.
// --log FILE, before the other forms and in either order with -q: the log gets every byte
// standard error gets, after what it held; the forms and their messages are as without it.
TEST_F(RunTest, TheLogGetsWhatStandardErrorGets) {
    // Its source does not exist, which gives the quiet runs below something to print.
    writeFile(dir / "broken.cfg", configWith("news", "NOCOLOR\nSOURCE absent.txt\nTARGET broken.bbs\n"));
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        // The file the run must make, or nullptr where it fails; the call below is the fixture's
        // made() with this name.
        const char* made;
    } cases[] = {
        {"--log first", {"--log", "night.log", "news", "named.cfg"}, 0, "named.bbs"},
        {"--log before -q", {"--log", "night.log", "-q", "news", "broken.cfg"}, 1, nullptr},
        {"-q before --log", {"-q", "--log", "night.log", "--all", "broken.cfg"}, 1, nullptr},
        {"with the files named", {"--log", "night.log", "in.txt", "given.bbs", "news", "named.cfg"}, 0, "given.bbs"},
        {"a usage error", {"--log", "night.log"}, 1, nullptr},
    };
    for (const auto& c : cases) {
        // Starts each case with known text in the log, so the comparison shows both that this text
        // was kept and that the new messages follow it.
        writeFile(dir / "night.log", "the night before\n");
        const test::RunResult run = runBinary(dir.path(), c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name << run.errors;
        // Guards the next check: if the run printed nothing, an untouched log would match too.
        EXPECT_FALSE(run.errors.empty()) << c.name;
        // Compares with run.errors as captured, banner included. The usage error is logged as
        // well, so the log is open before the arguments after it are judged.
        EXPECT_EQ(readFile(dir / "night.log"), "the night before\n" + run.errors) << c.name;
        if (c.made != nullptr) {
            EXPECT_TRUE(made(c.made)) << c.name;
        }
    }
    // Without --log nothing is logged.
    writeFile(dir / "night.log", "");
    EXPECT_EQ(runBinary(dir.path(), {"news", "named.cfg"}).status, 0);
    // The log exists but is empty, so one added byte would show.
    EXPECT_EQ(readFile(dir / "night.log"), "");
}

// A log that cannot be had is a failure of its own, before any other file is touched: no target
// is made, and nothing is made through a link.
TEST_F(RunTest, ALogThatCannotBeHadStopsTheRunFirst) {
    // A folder has a name that exists but cannot be written as a log.
    std::filesystem::create_directory(dir / "folder");
    // The link points to a night.log that does not exist. Opening through it would create that
    // file, which is what the last check in the loop looks for.
    std::filesystem::create_symlink("night.log", dir / "link.log");
    // Each cause is the system's text for the error, with the name as given. For the link it is
    // the text of ELOOP, although the link is one step deep: POSIX gives that error when a link is
    // opened under O_NOFOLLOW.
    const struct {
        const char* log;
        const char* cause;
    } cases[] = {
        {"missing/night.log", "  missing/night.log: No such file or directory\n"},
        {"folder", "  folder: Is a directory\n"},
        {"link.log", "  link.log: Too many levels of symbolic links\n"},
    };
    for (const auto& c : cases) {
        // Everything after the log's name is a run that would succeed, so a missing out.bbs can be
        // put down to the log alone.
        const test::RunResult run = runBinary(dir.path(), {"--log", c.log, "in.txt", "out.bbs", "news", "named.cfg"});
        EXPECT_EQ(run.status, 1) << c.log;
        EXPECT_EQ(afterBanner(run.errors), "Can't open log file `" + upperCased(c.log) + "'\n" + c.cause) << c.log;
        EXPECT_FALSE(made("out.bbs")) << c.log;
        EXPECT_FALSE(made("night.log")) << c.log;
    }
}

// Runs each case three times, with `-q`, with `-q --all` and with neither, as each shows the same
// loss in another form. Loss is not failure: the status stays 0.
TEST_F(RunTest, QuietStillWarnsOfWhatMayBeLost) {
    struct Case {
        const char* name;
        std::string body;
        std::string source;
        std::string quiet;  // all that -q shows
        std::string notes;  // what the run shows without -q, after "Reading ..."
    };
    // Kept without the blank line, as the quiet run shows it; the full run's expected text adds
    // one.
    const std::string empty = "Source is empty: the display file holds no text\n";
    const std::string dropped = "MAXBLANK is below 0: every line of the source was dropped\n";
    // For a 1A, what counts is how much lies behind it. With 3 bytes before it and 11 after, the
    // quiet run warns; with 11 before and 3 after, it is a note that only the full run shows.
    // Removed control bytes are such a note too.
    const Case cases[] = {
        {"all well", "NOCOLOR\n", "text\n", "", ""},
        {"an empty source", "NOCOLOR\n", "", empty, empty + "\n"},
        {"a 1A with most of the file after it", "NOCOLOR\n", "ab\n\x1A" "0123456789\n",
         "Bytes after the end-of-file mark (1A), not read: 11\n", "Bytes after the end-of-file mark (1A), not read: 11\n\n"},
        {"a 1A near the end is only a note", "NOCOLOR\n", "0123456789\n\x1A" "ab\n", "",
         "Bytes after the end-of-file mark (1A), not read: 3\n\n"},
        {"MAXBLANK below 0", "NOCOLOR\nMAXBLANK -1\n", "text\n", dropped, dropped + "\n"},
        {"other notes stay quiet", "NOCOLOR\nNOCODES\n", "a\x01\n", "", "Control bytes removed from the text: 1\n\n"},
    };
    for (const Case& c : cases) {
        // SOURCE and TARGET are in the config because `--all` has no arguments for them. They
        // follow the case's own statements.
        writeFile(dir / "warn.cfg", configWith("news", c.body + "SOURCE warn.txt\nTARGET warn.bbs\n"));
        writeFile(dir / "warn.txt", c.source);
        const test::RunResult quiet = runBinary(dir.path(), {"-q", "news", "warn.cfg"});
        EXPECT_EQ(quiet.status, 0) << c.name;
        EXPECT_EQ(quiet.errors, c.quiet) << c.name;
        const test::RunResult all = runBinary(dir.path(), {"-q", "--all", "warn.cfg"});
        EXPECT_EQ(all.status, 0) << c.name;
        // With `--all` a warning is led by its section's name, which must not appear when there is
        // nothing to warn of.
        EXPECT_EQ(all.errors, c.quiet.empty() ? "" : "Section `NEWS': " + c.quiet) << c.name;
        const test::RunResult told = runBinary(dir.path(), {"news", "warn.cfg"});
        EXPECT_EQ(told.status, 0) << c.name;
        EXPECT_EQ(afterBanner(told.errors),
                  "Scanning `WARN.CFG' for label `NEWS'\n\nReading `WARN.TXT', writing `WARN.BBS'\n\n" + c.notes + kDone)
            << c.name;
    }
}

// The encodings Windows editors write: UTF-16 in either order (a source or a config file, its
// blurb too), Windows-1252 and the Latin sets by CHARSET, and a config file with the UTF-8 mark,
// each gives the display file that the same text in UTF-8 under CHARSET UTF-8 gives.
TEST_F(RunTest, TextInTheEncodingsWindowsEditorsWrite) {
    // Holds an accented letter and a dash outside ASCII in the blurb, so that the config's own
    // encoding is put to the test and not just the source's.
    const std::string body = "NOCOLOR\nBLURBTEXT Caf\xC3\xA9 \xE2\x80\x94 news\nSOURCE in.txt\nTARGET out.bbs\n";
    writeFile(dir / "utf8.cfg", configWith("news", "CHARSET UTF-8\n" + body));
    writeFile(dir / "in.txt", "Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D 5 \xE2\x82\xAC, J\xC3\xBCrgen\r\nline two\r\n");
    // The display file made here is the measure for all cases below, so the test stops if this run
    // fails.
    ASSERT_EQ(runBinary(dir.path(), {"news", "utf8.cfg"}).status, 0);
    const std::string expected = readFile(dir / "out.bbs");
    // The same text in UTF-16, each character one code unit.
    const std::u16string units = u"Caf\u00E9 \u201Cquoted\u201D 5 \u20AC, J\u00FCrgen\r\nline two\r\n";
    struct Case {
        const char* name;
        std::string config;
        // The bytes put into in.txt for the case; its text is the same each time, apart from the
        // plain quotes in the ISO-8859-15 one.
        std::string source;
    };
    // Writes the mark and then each 16-bit unit as two bytes in the order asked for. The euro
    // sign, 20AC, becomes AC 20 in little-endian order and 20 AC in big-endian.
    const auto encode = [](const std::u16string& from, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : from) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            out += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return out;
    };
    const std::string cp1252 = "Caf\xE9 \x93quoted\x94 5 \x80, J\xFCrgen\r\nline two\r\n";
    // A UTF-16 mark outweighs the statement: the source under CHARSET CP437 is still decoded.
    // ISO-8859-15 has neither curly quotes nor a long dash, so that case uses plain ones and still
    // has to match, because the others come out as plain ones in the display file. Its euro sign
    // is A4, where Windows-1252 has 80. The two cases that read in.txt do so while the table is
    // built, before the loop overwrites it.
    const Case cases[] = {
        {"a UTF-16 LE source", "\xEF\xBB\xBF" + configWith("news", body), encode(units, false)},
        {"a UTF-16 BE source under CHARSET CP437", "\xEF\xBB\xBF" + configWith("news", "CHARSET CP437\n" + body), encode(units, true)},
        {"a UTF-16 LE config, a UTF-8 source",
         encode(u"BEGIN tolmex\r\nSTART news\r\nCHARSET UTF-8\r\nNOCOLOR\r\nBLURBTEXT Caf\u00E9 \u2014 news\r\n"
                u"SOURCE in.txt\r\nTARGET out.bbs\r\nSTOP news\r\nEND tolmex\r\n",
                false),
         readFile(dir / "in.txt")},
        {"a config with the UTF-8 mark, its blurb in UTF-8", "\xEF\xBB\xBF" + configWith("news", "CHARSET UTF-8\n" + body),
         readFile(dir / "in.txt")},
        {"CHARSET WINDOWS-1252", "\xEF\xBB\xBF" + configWith("news", "CHARSET WINDOWS-1252\n" + body), cp1252},
        {"CHARSET CP1252, the blurb in it too",
         configWith("news", "CHARSET CP1252\nNOCOLOR\nBLURBTEXT Caf\xE9 \x97 news\nSOURCE in.txt\nTARGET out.bbs\n"), cp1252},
        {"CHARSET ISO-8859-15", configWith("news", "CHARSET ISO-8859-15\nNOCOLOR\nBLURBTEXT Caf\xE9 - news\nSOURCE in.txt\nTARGET out.bbs\n"),
         "Caf\xE9 \"quoted\" 5 \xA4, J\xFCrgen\r\nline two\r\n"},
    };
    const std::string utf8Source = readFile(dir / "in.txt");
    for (const Case& c : cases) {
        writeFile(dir / "in.txt", c.source);
        writeFile(dir / "enc.cfg", c.config);
        // Without this a run that wrote nothing would be compared with the file of the case
        // before, which is the expected one.
        std::filesystem::remove(dir / "out.bbs");
        const test::RunResult run = runBinary(dir.path(), {"news", "enc.cfg"});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.errors;
        // Compared as hex so that a failure prints control bytes and bytes from 80 up in a
        // readable form.
        EXPECT_EQ(test::hex(readFile(dir / "out.bbs")), test::hex(expected)) << c.name;
        writeFile(dir / "in.txt", utf8Source);
    }
}

// A slip in the arguments never costs a file: the config file is never the target, a display
// file or another program's file is never the source; each is refused before the target is
// touched. A text file may still be its own target.
TEST_F(RunTest, TheFilesARunReadsAreNeverItsTarget) {
    // Kept to compare with after each refused run: this file is the target in two cases and is
    // reached through a link in a third.
    const std::string config = readFile(dir / "tolmex.cfg");
    writeFile(dir / "news.bbs", test::kHelloDisplayFile);
    // Gives the config a second name. Comparing names would miss the clash, so the run has to find
    // out that both lead to one file.
    std::filesystem::create_symlink("tolmex.cfg", dir / "link.cfg");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string source;  // written to cl.gz first, where given
        std::string message;
    };
    const std::string asTarget = "Can't open target file `TOLMEX.CFG'\n  tolmex.cfg: it is the config file being read\n";
    // Each set of arguments has a valid form and fails on what the files are. The two cl.gz cases
    // share a name and differ in their first bytes, so the verdict must come from the content.
    // These strings hold 00 bytes, hence the explicit length of 6.
    const Case cases[] = {
        {"arguments in the wrong order", {"in.txt", "tolmex.cfg", "news"}, {}, asTarget},
        {"the config through a link", {"in.txt", "tolmex.cfg", "news", "link.cfg"}, {}, asTarget},
        {"the target through a link", {"in.txt", "link.cfg", "news", "tolmex.cfg"}, {},
         "Can't open target file `LINK.CFG'\n  link.cfg: it is the config file being read\n"},
        {"source and target swapped", {"news.bbs", "in.txt", "news"}, {},
         "Source file `NEWS.BBS' is a display file already\n"
         "  news.bbs: it starts with the host's codes, as display files do; convert the text it was made from\n"},
        {"a gzip file", {"cl.gz", "in.txt", "news"}, std::string("\x1F\x8B\x08\x00\x00\x00", 6),
         "Source file `CL.GZ' is not a text file\n  cl.gz: it starts as a gzip file does\n"},
        {"a program", {"cl.gz", "in.txt", "news"}, std::string("MZ\x90\x00\x03\x00", 6),
         "Source file `CL.GZ' is not a text file\n  cl.gz: it starts as a DOS or Windows program does\n"},
    };
    for (const Case& c : cases) {
        if (!c.source.empty()) writeFile(dir / "cl.gz", c.source);
        // Taken after cl.gz is written, so the later comparison shows only what the run adds or
        // removes, such as a target or a temporary file left behind.
        const std::set<std::string> before = test::namesIn(dir.path());
        const test::RunResult run = runBinary(dir.path(), c.arguments);
        EXPECT_EQ(run.status, 1) << c.name;
        const std::string shown = afterBanner(run.errors);
        // Skips the scanning line, which ends with the first blank line, and compares all that
        // follows.
        EXPECT_EQ(shown.substr(shown.find("\n\n") + 2), c.message) << c.name;
        EXPECT_EQ(readFile(dir / "tolmex.cfg"), config) << c.name;
        // in.txt is the target in the swapped, gzip and program cases, so its old text shows that
        // the refusal came before the target was opened for writing.
        EXPECT_EQ(readFile(dir / "in.txt"), "hello\n") << c.name;
        EXPECT_EQ(readFile(dir / "news.bbs"), test::kHelloDisplayFile) << c.name;
        EXPECT_EQ(test::namesIn(dir.path()), before) << c.name;
    }
    // Source and target are one file here, which is allowed for text: the old content has to be
    // read before the new takes its place.
    const test::RunResult itself = runBinary(dir.path(), {"in.txt", "in.txt", "news"});
    EXPECT_EQ(itself.status, 0) << itself.errors;
    EXPECT_EQ(readFile(dir / "in.txt"), test::kHelloDisplayFile);
    // Once converted it is a display file, which a second run does not convert again.
    EXPECT_EQ(runBinary(dir.path(), {"in.txt", "in.txt", "news"}).status, 1);
    // The refused second run must leave the first run's display file as it was.
    EXPECT_EQ(readFile(dir / "in.txt"), test::kHelloDisplayFile);
}

// A failure's first line is as it always was; the cause follows, indented, with the name as given.
TEST_F(RunTest, FailuresTellTheirCause) {
    writeFile(dir / "news.txt", "news\n");
    // Asks for `News.txt' where the folder has `news.txt'. Like the Tolmex.cfg case, it needs a
    // file system that tells letter case apart.
    writeFile(dir / "case.cfg", configWith("news", "NOCOLOR\nSOURCE News.txt\nTARGET case.bbs\n"));
    writeFile(dir / "grey.cfg", configWith("news", "SOURCE in.txt\nTARGET grey.bbs\nTEXTCOLOR LightGray\nPROMPTCOLOR YELLOW\n"));
    // LIGHTRE lacks the last letter of LIGHTRED, so the hint has to come from a near match and not
    // from another spelling of the same colour.
    writeFile(dir / "near.cfg", configWith("news", "SOURCE in.txt\nTARGET near.bbs\nTEXTCOLOR WHITE\nPROMPTCOLOR LIGHTRE\n"));
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The first line shows file names upper-cased, which hides a slip in letter case; the indented
    // lines give the name as typed and the one that exists.
    const Case cases[] = {
        {{"news", "case.cfg"},
         "Can't open source file `NEWS.TXT'\n  News.txt: No such file or directory\n  there is `news.txt', in another letter case\n"},
        {{"news", "grey.cfg"}, "Unknown TextColor: `LightGray'\n  did you mean GRAY?\n"},
        {{"news", "near.cfg"}, "Unknown PromptColor: `LIGHTRE'\n  did you mean LIGHTRED?\n"},
        {{"news", "Tolmex.cfg"}, "Can't open config file `TOLMEX.CFG'\n  Tolmex.cfg: No such file or directory\n"
                                 "  there is `tolmex.cfg', in another letter case\n"},
    };
    for (const Case& c : cases) {
        const test::RunResult run = runBinary(dir.path(), c.arguments);
        EXPECT_EQ(run.status, 1) << c.message;
        const std::string shown = afterBanner(run.errors);
        // Compares the end of the output, since the config that cannot be opened gives no scanning
        // line while the other cases have one.
        EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), c.message.size())), c.message) << shown;
    }
}

// Uses `--all` as source, label and both at once, in the forms with three and four arguments. If
// it were taken as the option there, neither named target would be made.
TEST_F(RunTest, AllIsAWordInTheLongForms) {
    writeFile(dir / "--all", "hello\n");
    // Names no files, so the run succeeds only if source and target are taken from the arguments.
    writeFile(dir / "dash.cfg", configWith("--all", "NOCOLOR\n"));
    const test::RunResult asSource = runBinary(dir.path(), {"--all", "as-source.bbs", "--all", "dash.cfg"});
    EXPECT_EQ(asSource.status, 0) << asSource.errors;
    EXPECT_EQ(readFile(dir / "as-source.bbs"), kHelloDisplay);
    // Three arguments leave no place for the config file, so TOLMEX has to name the one that holds
    // this label.
    const test::RunResult asLabel = runBinary(dir.path(), {"in.txt", "as-label.bbs", "--all"}, {{"TOLMEX", "dash.cfg"}});
    EXPECT_EQ(asLabel.status, 0) << asLabel.errors;
    EXPECT_EQ(readFile(dir / "as-label.bbs"), kHelloDisplay);
}

// Both answer what was asked for, so they go to standard output with status 0 and leave standard
// error empty, without even the banner.
TEST_F(RunTest, HelpAndVersionAnswerOnStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        const test::RunResult help = runBinary(dir.path(), {option});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.errors, "");
        // rfind from position 0 matches at the very start or not at all, so this checks how the
        // text begins without fixing the rest.
        EXPECT_EQ(help.output.rfind("Usage:\n  tolmex <label>\n  tolmex <label> <config file>\n", 0), 0u) << help.output;
        EXPECT_NE(help.output.find("  tolmex --all [<config file>]\n"), std::string::npos);
        EXPECT_NE(help.output.find("man tolmex"), std::string::npos);
    }
    const test::RunResult version = runBinary(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.errors, "");
    // The whole output must match. The date and time have the shape of __DATE__ and __TIME__,
    // where a day below 10 is padded with a space, which is why the first place of the day accepts
    // one.
    EXPECT_TRUE(std::regex_match(version.output, std::regex("tolmex " + test::versionPattern() + "\nbuilt [A-Z][a-z]{2} [ 0-3][0-9] [0-9]{4} [0-9:]{8}\n")))
        << version.output;
    // As a label beside a config file, or with other arguments, they stay words.
    const test::RunResult asLabel = runBinary(dir.path(), {"--help", "named.cfg"});
    // Two arguments are a label and a config file, so `--help` is searched for in named.cfg and
    // the run fails like one with any unknown label.
    EXPECT_EQ(asLabel.status, 1);
    EXPECT_EQ(afterBanner(asLabel.errors), "Scanning `NAMED.CFG' for label `--HELP'\n\nLabel `--HELP' not found\n");
}

}  // namespace
}  // namespace tolmex
