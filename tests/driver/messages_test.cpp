/*
 * Compares the text of the messages byte by byte, quotes and line ends included. messageFor takes
 * either a RunProblem with a file name or a ScanError with the name of the config file, while
 * scanningMessage and readingMessage make the progress lines.
 */
#include "driver/messages.hpp"

#include <gtest/gtest.h>

namespace tolmex {
namespace {

TEST(Messages, EveryProblemWordedAsTheUserReadsIt) {
    struct Case {
        std::string message;
        std::string expected;
    };
    // File names, labels and unknown statements come out upper-cased, but colour names stay as
    // typed, so Purple keeps its small letters. The config file's name is passed along with each
    // ScanError, yet in this table only Unreadable shows it; the x given elsewhere must not turn
    // up. The progress lines end with an empty line, the errors without one.
    const Case cases[] = {
        {messageFor(RunProblem::Usage), "Usage:\nTOLMEX [<source> <target>] <label> [config file]\n"},
        {messageFor(RunProblem::ConfigUnopenable, "my.cfg"), "Can't open config file `MY.CFG'\n"},
        {messageFor(RunProblem::SourceUnopenable, "news.txt"), "Can't open source file `NEWS.TXT'\n"},
        {messageFor(RunProblem::TargetUnopenable, "d/n.bbs"), "Can't open target file `D/N.BBS'\n"},
        {messageFor(RunProblem::SourceUnreadable, "news.txt"), "Can't read source file `NEWS.TXT'\n"},
        {messageFor(RunProblem::TargetUnwritable, "n.bbs"), "Can't write target file `N.BBS'\n"},
        {messageFor(ScanError{ScanProblem::Unreadable, ""}, "dir"), "Can't read config file `DIR'\n"},
        {messageFor(ScanError{ScanProblem::UnknownStatement, "colour"}, "x"), "Unknown statement: `COLOUR'\n"},
        {messageFor(ScanError{ScanProblem::UnknownTextColor, "black"}, "x"), "Unknown TextColor: `black'\n"},
        {messageFor(ScanError{ScanProblem::UnknownPromptColor, "Purple"}, "x"), "Unknown PromptColor: `Purple'\n"},
        {messageFor(ScanError{ScanProblem::UnknownBlurbColor, ""}, "x"), "Unknown BlurbColor: `'\n"},
        {messageFor(ScanError{ScanProblem::MissingStop, ""}, "x"), "Missing STOP statement\n"},
        {messageFor(ScanError{ScanProblem::LabelNotFound, "news"}, "x"), "Label `NEWS' not found\n"},
        {messageFor(ScanError{ScanProblem::MissingColorSpec, ""}, "x"), "Missing color spec\n"},
        {messageFor(ScanError{ScanProblem::MissingFileSpec, ""}, "x"), "Missing file spec\n"},
        {scanningMessage("tolmex.cfg", "weekly"), "Scanning `TOLMEX.CFG' for label `WEEKLY'\n\n"},
        {readingMessage("news.txt", "news.bbs"), "Reading `NEWS.TXT', writing `NEWS.BBS'\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, c.expected);
}

}  // namespace
}  // namespace tolmex
