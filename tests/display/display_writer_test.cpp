// End-to-end: the built binary converts a small source; the display file is compared byte for byte.
#include "display/display_writer.hpp"

#include <gtest/gtest.h>

#include "support/run_binary.hpp"

namespace tolmex {
namespace {

using testing::configWith;
using testing::hex;
using testing::stored;

const std::string kMore = "More [Y,n]? \x0FR|YN= \x0FUN\x0FQ\n\x0C";
const std::string kEnter = "Press ENTER to continue...\x0FR| ";
const std::string kPainted = "\x19\x20\x4F\n\x19\x20\x4F\x16\x03\n";
const std::string kWhiteOnBlue = "\x16\x01\x10\x9F";
const std::string kYellow = "\x16\x01\x10\x8E";
const std::string kWhite = "\x16\x01\x10\x8F";
const std::string kBlink = "\x16\x02";

// Runs tolmex on `source` with a section holding `body`; returns the display file.
std::string convert(const std::string& body, const std::string& source) {
    testing::TempDir dir;
    testing::writeFile(dir / "tolmex.cfg", configWith("page", body));
    testing::writeFile(dir / "in.txt", source);
    const testing::RunResult run = testing::runTolmex(dir.path(), {"in.txt", "out.bbs", "page"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(testing::afterBanner(run.errors),
              "Scanning `TOLMEX.CFG' for label `PAGE'\n\nReading `IN.TXT', writing `OUT.BBS'\n\n"
              "Processing complete - Thanks for using Tolmex!\n");
    return testing::readFile(dir / "out.bbs");
}

std::string numbered(int first, int last, const std::string& suffix = "\n") {
    std::string text;
    for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + suffix;
    return text;
}

#define EXPECT_DISPLAY(actual, expected) EXPECT_EQ(hex(actual), hex(stored(expected)))

TEST(DisplayFile, NoColorTwoLines) {
    EXPECT_DISPLAY(convert("NOCOLOR\n", "a\nb\n"), "\x0B\x0C" "a\nb\n" + kPainted + kEnter + "\n");
}

TEST(DisplayFile, BlurbInPromptColorAndTextOnBackground) {
    EXPECT_EQ(hex(convert("TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nBLURBTEXT Hi\n", "x\n")),
              hex("\x0B\x0C" + kYellow + std::string(38, ' ') + "Hi\r\n" + kWhiteOnBlue + "x\x19\x20\x4E\r\n" +
                  "\x19\x20\x4F\r\n\x19\x20\x4F\x16\x03\r\n" + kYellow + kEnter + "\r\n"));
}

TEST(DisplayFile, EmptySourceHasOnlyTheHeader) {
    EXPECT_DISPLAY(convert("TEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\n", ""), "\x0B\x0C" + kWhite);
}

TEST(DisplayFile, FullPagesEndWithThePageBreakAndNoClosingPrompt) {
    const std::string colors = "TEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\n";
    const std::string pageBreak = kYellow + kMore + kWhite;
    EXPECT_DISPLAY(convert(colors, numbered(1, 21)), "\x0B\x0C" + kWhite + numbered(1, 21) + "\n" + pageBreak);
    EXPECT_DISPLAY(convert(colors, numbered(1, 22)),
                   "\x0B\x0C" + kWhite + numbered(1, 21) + "\n" + pageBreak + "line 22\n" + kPainted + kYellow + kEnter + "\n");
    EXPECT_DISPLAY(convert(colors, numbered(1, 42)),
                   "\x0B\x0C" + kWhite + numbered(1, 21) + "\n" + pageBreak + numbered(22, 42) + "\n" + pageBreak);
}

TEST(DisplayFile, OnABackgroundLinesAreFilledAndPagesEndPainted) {
    const std::string pageBreak = kYellow + kMore + kWhiteOnBlue;
    EXPECT_DISPLAY(convert("TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\n", numbered(1, 22)),
                   "\x0B\x0C" + kWhiteOnBlue + numbered(1, 9, "\x19\x20\x49\n") + numbered(10, 21, "\x19\x20\x48\n") +
                       kPainted + pageBreak + "line 22\x19\x20\x48\n" + kPainted + kYellow + kEnter + "\n");
}

TEST(DisplayFile, FillRuleSkipsTheControlCounts) {
    const std::string s53(53, 's'), s79(79, 't');
    EXPECT_DISPLAY(convert("TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nENTER\n", s53 + "\n" + s79 + "\n\n"),
                   "\x0B\x0C" + kWhiteOnBlue + s53 + " \x19\x20\x19\n" + s79 + "\n\x19\x20\x4F\n" + kPainted + kYellow +
                       kEnter + "\n");
}

TEST(DisplayFile, BlurbTakesOneLineOfTheFirstPageOnly) {
    const std::string body = "TEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\nBLURBTEXT Hi\n";
    const std::string blurb = std::string(38, ' ') + "Hi";
    EXPECT_DISPLAY(convert(body, numbered(1, 41)), "\x0B\x0C" + kYellow + blurb + "\n" + kWhite + numbered(1, 20) + "\n" +
                                                       kYellow + kMore + kWhite + numbered(21, 41) + "\n" + kYellow + kMore +
                                                       kWhite);
}

TEST(DisplayFile, BlurbRepeatedOnEveryPageInItsOwnColorAndFill) {
    const std::string body = "TEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\nBLURBTEXT Hi\nBLURBCOLOR WHITE_ON_GREEN\nBLURBREPEAT\n";
    const std::string blurb = std::string(38, ' ') + "Hi" + "\x19\x20\x27";
    const std::string pageBreak = kYellow + kMore + "\x16\x01\x2F" + blurb + "\n" + kWhite;
    EXPECT_DISPLAY(convert(body, numbered(1, 41)), "\x0B\x0C\x16\x01\x2F" + blurb + "\n" + kWhite + numbered(1, 20) + "\n" +
                                                       pageBreak + numbered(21, 40) + "\n" + pageBreak + "line 41\n" +
                                                       kPainted + kYellow + kEnter + "\n");
}

TEST(DisplayFile, BlurbDeferredStillLeavesRoomOnTheFirstPage) {
    const std::string body = "TEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\nBLURBTEXT Hi\nBLURBDEFER\nBLINK\n";
    const std::string pageBreak = kYellow + kBlink + kMore + kYellow + kBlink + std::string(38, ' ') + "Hi\n" + kWhite;
    EXPECT_DISPLAY(convert(body, numbered(1, 21)), "\x0B\x0C" + kWhite + numbered(1, 20) + "\n" + pageBreak + "line 21\n" +
                                                       kPainted + kYellow + kBlink + kEnter + "\n");
}

TEST(DisplayFile, BlinkOnlyOnTheClosingPromptWithoutABlurb) {
    EXPECT_DISPLAY(convert("TEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\nBLINK\n", numbered(1, 22)),
                   "\x0B\x0C" + kWhite + numbered(1, 21) + "\n" + kYellow + kMore + kWhite + "line 22\n" + kPainted + kYellow +
                       kBlink + kEnter + "\n");
}

TEST(DisplayFile, BlinkWithABlurbColoursTheBlurb) {
    EXPECT_DISPLAY(convert("TEXTCOLOR WHITE\nPROMPTCOLOR YELLOW\nBLINK\nBLURBTEXT Hi\n", "x\n"),
                   "\x0B\x0C" + kYellow + kBlink + std::string(38, ' ') + "Hi\n" + kWhite + "x\n" + kPainted + kYellow + kBlink +
                       kEnter + "\n");
}

TEST(DisplayFile, NoColorWithBlink) {
    EXPECT_DISPLAY(convert("NOCOLOR\nBLINK\n", numbered(1, 22)),
                   "\x0B\x0C" + numbered(1, 21) + "\n" + kMore + "line 22\n" + kPainted + kBlink + kEnter + "\n");
    EXPECT_DISPLAY(convert("NOCOLOR\nBLINK\nBLURBTEXT Hi\nBLURBREPEAT\n", numbered(1, 21)),
                   "\x0B\x0C" + kBlink + std::string(38, ' ') + "Hi\n" + numbered(1, 20) + "\n" + kBlink + kMore + kBlink +
                       std::string(38, ' ') + "Hi\n" + "line 21\n" + kPainted + kBlink + kEnter + "\n");
}

TEST(DisplayFile, NoColorWithABackgroundStillFills) {
    EXPECT_DISPLAY(convert("TEXTCOLOR WHITE_ON_BLUE\nNOCOLOR\n", "abc\n"),
                   "\x0B\x0C" "abc\x19\x20\x4C\n" + kPainted + kEnter + "\n");
}

TEST(DisplayFile, MaxBlankLimitsRunsOfEmptyLines) {
    const std::string body = "NOCOLOR\nMAXBLANK 1\n";
    const std::string end = kPainted + kEnter + "\n";
    EXPECT_DISPLAY(convert(body, "a\n\n\n\nb\n"), "\x0B\x0C" "a\n\nb\n" + end);
    EXPECT_DISPLAY(convert(body, "\n\na\n"), "\x0B\x0C" "\na\n" + end);
    // After a page break the run starts at the limit: empty lines at the top of a page go.
    EXPECT_DISPLAY(convert(body, numbered(1, 21) + "\n\nx\n\ny\n"),
                   "\x0B\x0C" + numbered(1, 21) + "\n" + kMore + "x\n\ny\n" + end);
    EXPECT_DISPLAY(convert("NOCOLOR\nMAXBLANK 2\n", "a\n\n\n\n\nb\n"), "\x0B\x0C" "a\n\n\nb\n" + end);
    EXPECT_DISPLAY(convert("NOCOLOR\n", "a\n\n\n\nb\n"), "\x0B\x0C" "a\n\n\n\nb\n" + end);
}

TEST(DisplayFile, NegativeMaxBlankDropsEveryLine) {
    EXPECT_DISPLAY(convert("NOCOLOR\nMAXBLANK -1\nEXITFILE bye\n", "a\n\nb\n"), "\x0F" "Fbye\n\x0B\x0C");
}

TEST(DisplayFile, FormFeedLineIsNotEmptyForTheLimit) {
    EXPECT_DISPLAY(convert("NOCOLOR\nMAXBLANK 1\n", "a\n\n\x0C\nb\n"), "\x0B\x0C" "a\n\n\nb\n" + kPainted + kEnter + "\n");
}

TEST(DisplayFile, LongSourceLines) {
    const std::string s254(254, 'p');
    // 254 characters: read as the line and an empty line, into which the remainder is written.
    EXPECT_DISPLAY(convert("NOCOLOR\n", s254 + "\n"),
                   "\x0B\x0C" + std::string(79, 'p') + "\n" + std::string(79, 'p') + "\n" + std::string(79, 'p') + "\n" +
                       std::string(17, 'p') + "\n" + kPainted + kEnter + "\n");
    // With MAXBLANK 1 that empty read counts as blank; the next empty line is dropped and the
    // remainder waits for the line after it.
    EXPECT_DISPLAY(convert("NOCOLOR\nMAXBLANK 1\n", "\n" + s254 + "\n\nz\n"),
                   "\x0B\x0C\n" + std::string(79, 'p') + "\n" + std::string(79, 'p') + "\n" + std::string(79, 'p') + "\n" +
                       std::string(17, 'p') + "z\n" + kPainted + kEnter + "\n");
    const std::string words = "word " + std::string(290, 'q') + " tail";  // 300 characters
    EXPECT_DISPLAY(convert("NOCOLOR\n", words + "\n"),
                   "\x0B\x0C" "word\n" + std::string(79, 'q') + "\n" + std::string(79, 'q') + "\n" + std::string(79, 'q') + "\n" +
                       std::string(53, 'q') + " tail\n" + kPainted + kEnter + "\n");
}

TEST(DisplayFile, PreambleOfAllThreeHostCommands) {
    EXPECT_DISPLAY(convert("NOCOLOR\nEXITFILE bye.bbs\nLOGFILE calls.log\nFORCE\n", "a\n"),
                   "\x0F" "Fbye.bbs\n\x0FOcalls.log\n\x0FP\n\x02\x0B\x0C" "a\n" + kPainted + kEnter + "\n");
    EXPECT_DISPLAY(convert("NOCOLOR\nFORCE\n", numbered(1, 21)),
                   "\x02\x0B\x0C" + numbered(1, 21) + "\nPress ENTER to continue...\x0FR| \x0C");
}

TEST(DisplayFile, DosSourceBytes) {
    EXPECT_DISPLAY(convert("NOCOLOR\n", "a\r\nb\x1A" "c\nd\n"), "\x0B\x0C" "a\nb\n" + kPainted + kEnter + "\n");
    EXPECT_DISPLAY(convert("NOCOLOR\n", std::string("ab\0cd\ne\n", 8)), "\x0B\x0C" "ab\ne\n" + kPainted + kEnter + "\n");
}

}  // namespace
}  // namespace tolmex

namespace tolmex {
namespace {

// The bundled example, byte for byte as kept in tests/golden (the benchmark checks it too).
TEST(DisplayFile, BundledExampleMatchesItsGoldenFile) {
    const std::filesystem::path root = TOLMEX_SOURCE_DIR;
    testing::TempDir dir;
    const testing::RunResult run = testing::runTolmex(
        dir.path(), {(root / "examples/news.txt").string(), "news.bbs", "weekly", (root / "examples/tolmex.cfg").string()});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(hex(testing::readFile(dir / "news.bbs")), hex(testing::readFile(root / "tests/golden/news.bbs")));
}

}  // namespace
}  // namespace tolmex
