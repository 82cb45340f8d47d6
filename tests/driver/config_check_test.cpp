// tolmex --check: what it finds in a config file, line by line, through the built binary.
#include "driver/config_check.hpp"

#include <gtest/gtest.h>

#include "support/bytes.hpp"
#include "support/process.hpp"

namespace tolmex {
namespace {

using test::afterBanner;
using test::configWith;
using test::readFile;
using test::runBinary;
using test::TempDir;
using test::writeFile;

// Fixture for runs of `--check`: each test starts with two sources and a target in a temporary
// folder, which is then the current folder of the binary. The config files name these files
// without a path, so they are found only because the run starts there.
class CheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "in.txt", "hello\n");
        // Stands in lower case so that a SOURCE of `News.txt' misses it on a case-sensitive file
        // system and the report can name the near match.
        writeFile(dir / "news.txt", "news\n");
        // Holds text that no conversion of in.txt gives, so a check that wrote its TARGET would
        // show.
        writeFile(dir / "out.bbs", "old\n");
    }
    TempDir dir;
};

// Builds the closing line of a report on check.cfg; the name is fixed, so a check of another file
// needs its own text. summary(1, 0, 2) gives "Checked `CHECK.CFG': 1 section, 0 errors, 2
// warnings".
std::string summary(int sections, int errors, int warnings) {
    // The singular goes with exactly 1: zero takes the plural, as in "0 errors".
    const auto counted = [](int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    return "Checked `CHECK.CFG': " + counted(sections, "section", "sections") + ", " + counted(errors, "error", "errors") + ", " +
           counted(warnings, "warning", "warnings") + "\n";
}

// Each finding once, on the line where it stands; the files are looked at from the current
// folder, and nothing is converted or written.
TEST_F(CheckTest, ReportsEachFindingOnItsLine) {
    const std::string good = "NOCOLOR\nSOURCE in.txt\nTARGET out.bbs\n";  // lines 3 to 5
    const std::string files = "SOURCE in.txt\nTARGET out.bbs\n";
    struct Case {
        const char* name;
        std::string config;
        // One error makes it 1; warnings alone leave it 0.
        int status;
        std::string report;  // what follows the banner
    };
    const Case cases[] = {
        {"a clean config", configWith("news", good), 0, summary(1, 0, 0)},
        {"an indented statement", configWith("news", good + "    NOCODES\n\tTABS 4\n  just a remark\n"), 0,
         "check.cfg:6: warning: indented `NOCODES' is read as a comment; a statement starts its line\n"
         "check.cfg:7: warning: indented `TABS' is read as a comment; a statement starts its line\n" +
             summary(1, 0, 2)},
        {"an indented keyword outside the block is someone else's", "  NOCODES\n" + configWith("news", good), 0, summary(1, 0, 0)},
        {"an unknown word", configWith("news", good + "XT\n"), 1, "check.cfg:6: error: Unknown statement: `XT'\n" + summary(1, 1, 0)},
        {"numbers with junk", configWith("news", good + "MAXBLANK one\nMAXBLANK 1O\nMAXBLANK 2x\nMAXBLANK -3\n"), 0,
         "check.cfg:6: warning: MAXBLANK `one' is read as 0\ncheck.cfg:7: warning: MAXBLANK `1O' is read as 1\n"
         "check.cfg:8: warning: MAXBLANK `2x' is read as 2\n" +
             summary(1, 0, 3)},
        {"a colour with more words", configWith("news", files + "TEXTCOLOR WHITE ON BLUE\nPROMPTCOLOR YELLOW ; a comment\n"), 0,
         "check.cfg:5: warning: `WHITE' is followed by `ON BLUE', which is ignored; did you mean WHITE_ON_BLUE?\n" + summary(1, 0, 1)},
        {"more words that name no colour", configWith("news", files + "TEXTCOLOR WHITE please\nPROMPTCOLOR YELLOW\n"), 0,
         "check.cfg:5: warning: `WHITE' is followed by `please', which is ignored\n" + summary(1, 0, 1)},
        {"an unknown colour", configWith("news", files + "TEXTCOLOR LIGHTGRAY\nPROMPTCOLOR YELLOW\n"), 1,
         "check.cfg:5: error: Unknown TextColor: `LIGHTGRAY'; did you mean GRAY?\n" + summary(1, 1, 0)},
        {"a grey prompt", configWith("news", files + "TEXTCOLOR WHITE\nPROMPTCOLOR Grey\n"), 1,
         "check.cfg:6: error: Unknown PromptColor: `Grey'; did you mean GRAY?\n" + summary(1, 1, 0)},
        {"a black background", configWith("news", files + "TEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\nBLURBCOLOR white_on_black\n"), 1,
         "check.cfg:7: error: Unknown BlurbColor: `white_on_black'; did you mean WHITE?\n" + summary(1, 1, 0)},
        {"a line longer than a read", configWith("news", good + "BLURBTEXT " + std::string(244, 'x') + "FORCE\n"), 0,
         "check.cfg:6: warning: line longer than 254 bytes: the rest is read as a line of its own\n" + summary(1, 0, 1)},
        {"no SOURCE", configWith("news", "NOCOLOR\nTARGET out.bbs\n"), 1,
         "check.cfg:2: error: section `NEWS' has no SOURCE: only a run that names the files can use it\n" + summary(1, 1, 0)},
        {"no TARGET", configWith("news", "NOCOLOR\nSOURCE in.txt\n"), 1,
         "check.cfg:2: error: section `NEWS' has no TARGET: only a run that names the files can use it\n" + summary(1, 1, 0)},
        {"a SOURCE in another letter case", configWith("news", "NOCOLOR\nSOURCE News.txt\nTARGET out.bbs\n"), 1,
         "check.cfg:4: error: SOURCE `News.txt': No such file or directory; there is `news.txt'\n" + summary(1, 1, 0)},
        {"a TARGET's folder missing", configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET nodir/out.bbs\n"), 1,
         "check.cfg:5: error: TARGET `nodir/out.bbs': no folder `nodir'\n" + summary(1, 1, 0)},
        {"the config as TARGET", configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET ./check.cfg\n"), 1,
         "check.cfg:5: error: TARGET `./check.cfg' is the config file being read\n" + summary(1, 1, 0)},
        {"another section's source as TARGET",
         "BEGIN tolmex\nSTART a\n" + good + "STOP a\nSTART b\nNOCOLOR\nSOURCE out.bbs\nTARGET b.bbs\nSTOP b\nEND tolmex\n", 1,
         "check.cfg:5: error: TARGET `out.bbs' is the SOURCE of section `B'\n" + summary(2, 1, 0)},
        {"its own source as TARGET is kept", configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET in.txt\n"), 0, summary(1, 0, 0)},
        {"a label in two sections",
         "BEGIN tolmex\nSTART news\nNOCOLOR\nSOURCE in.txt\nSTOP news\nSTART News\nTARGET out.bbs\nSTOP News\nEND tolmex\n", 0,
         "check.cfg:6: warning: label `NEWS' starts a second section (the first at line 2): its statements apply on top of the "
         "first's\n" +
             summary(1, 0, 1)},
        {"a section never stopped", "BEGIN tolmex\nSTART news\n" + good, 1,
         "check.cfg:2: error: section `NEWS': Missing STOP statement\n" + summary(1, 1, 0)},
        {"an error in two open sections is told once",
         "BEGIN tolmex\nSTART a\nSTART b\nBOGUS\nSTOP b\nSTOP a\nEND tolmex\n", 1,
         "check.cfg:4: error: Unknown statement: `BOGUS'\n" + summary(2, 1, 0)},
    };
    for (const Case& c : cases) {
        writeFile(dir / "check.cfg", c.config);
        const test::RunResult run = runBinary(dir.path(), {"--check", "check.cfg"});
        EXPECT_EQ(run.status, c.status) << c.name;
        // Compares the whole report, so an extra finding, a repeated one or another order fails as
        // well as a missing one.
        EXPECT_EQ(afterBanner(run.errors), c.report) << c.name;
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_EQ(readFile(dir / "out.bbs"), "old\n") << c.name;
        // Matters most where TARGET is ./check.cfg: the check must name the clash and leave the
        // config as it was.
        EXPECT_EQ(readFile(dir / "check.cfg"), c.config) << c.name;
        // b.bbs is the TARGET of section b in the two-section case and is not made by SetUp, so
        // its mere existence would mean a conversion ran.
        EXPECT_FALSE(std::filesystem::exists(dir / "b.bbs")) << c.name;
    }
}

TEST_F(CheckTest, TakesTheConfigAsTheOtherFormsDo) {
    writeFile(dir / "tolmex.cfg", configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET out.bbs\n"));
    writeFile(dir / "check.cfg", configWith("news", "NOCOLOR\nSOURCE in.txt\nTARGET out.bbs\nXT\n"));
    struct Case {
        std::vector<std::string> arguments;
        test::Environment environment;
        int status;
        std::string errors;  // all of standard error
    };
    // Written out because summary() names CHECK.CFG.
    const std::string clean = "Checked `TOLMEX.CFG': 1 section, 0 errors, 0 warnings\n";
    const std::string bad = "check.cfg:6: error: Unknown statement: `XT'\n" + summary(1, 1, 0);
    // Without a file name the default is read, unless TOLMEX names another. `-q` drops the banner
    // but keeps findings and summary, so the loop compares standard error without afterBanner.
    // in.txt can be read but holds no section, which is an error too.
    const Case cases[] = {
        {{"-q", "--check"}, {}, 0, clean},
        {{"-q", "--check-config", "check.cfg"}, {}, 1, bad},
        {{"-q", "--check"}, {{"TOLMEX", "check.cfg"}}, 1, bad},
        {{"-q", "--check", "absent.cfg"}, {}, 1, "Can't open config file `ABSENT.CFG'\n  absent.cfg: No such file or directory\n"},
        {{"-q", "--check", "in.txt"}, {}, 1, "No sections in `IN.TXT'\n"},
    };
    for (const Case& c : cases) {
        const test::RunResult run = runBinary(dir.path(), c.arguments, c.environment);
        EXPECT_EQ(run.status, c.status) << c.arguments.back();
        EXPECT_EQ(run.errors, c.errors) << c.arguments.back();
    }
    // Only alone, or before a config file, is it the option.
    const test::RunResult word = runBinary(dir.path(), {"in.txt", "word.bbs", "--check"});
    // Three arguments are source, target and label, so `--check` is looked up as a label in
    // tolmex.cfg, which has only news.
    EXPECT_EQ(word.status, 1);
    EXPECT_NE(word.errors.find("Label `--CHECK' not found"), std::string::npos) << word.errors;
}

}  // namespace
}  // namespace tolmex
