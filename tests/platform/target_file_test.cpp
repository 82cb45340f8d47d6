// End-to-end: the old display file survives every failed run, and the new one lands whole.
#include "support/target_runs.hpp"

namespace tolmex {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The failures come at different stages: before the configuration is read, while it is parsed, at
// opening or reading the source, and at writing the target. The same three checks follow each one:
// exit status 1, the old content in out.bbs, and an unchanged list of names in the folder.
TEST_F(TargetTest, OldTargetIntactAndNoTemporaryFileAfterEveryFailure) {
    writeFile(dir / "bad.cfg", configWith("news", "BOGUS\n"));
    // The 5001 bytes of this source are there for the file size limit of 1000 in the last case, so
    // that the write fails after the target has been opened.
    writeFile(dir / "big.txt", std::string(5000, 'x') + "\n");
    fs::create_directory(dir / "folder");
    // Taken once the helper files and the folder exist, so a name that differs later was added or
    // removed by a run.
    const std::set<std::string> before = namesIn(dir.path());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        unsigned long fileSizeLimit;
        // The expected end of the error output, not all of it; what a run prints before the
        // failure is not compared.
        std::string message;
    };
    const Case cases[] = {
        {"usage", {"in.txt", "out.bbs", "news", "tolmex.cfg", "extra"}, 0, "Usage:\nTOLMEX [<source> <target>] <label> [config file]\n"},
        {"config error", {"in.txt", "out.bbs", "news", "bad.cfg"}, 0, "Unknown statement: `BOGUS'\n"},
        {"missing source", {"absent.txt", "out.bbs", "news"}, 0,
         "Can't open source file `ABSENT.TXT'\n  absent.txt: No such file or directory\n"},
        {"unreadable source", {"folder", "out.bbs", "news"}, 0, "Can't read source file `FOLDER'\n  folder: Is a directory\n"},
        {"file size limit (ulimit -f)", {"big.txt", "out.bbs", "news"}, 1000,
         "Can't write target file `OUT.BBS'\n  out.bbs: File too large\n"},
    };
    for (const Case& c : cases) {
        const test::RunResult run = runBinary(dir.path(), c.arguments, {}, limited(c.fileSizeLimit));
        EXPECT_EQ(run.status, 1) << c.name;
        const std::string shown = afterBanner(run.errors);
        // Compares only the tail. The min keeps the unsigned subtraction from wrapping: with 10
        // characters shown and a message of 40, the start is 10 - 10 = 0 and the comparison fails
        // readably, where 10 - 40 would give a huge offset and make substr throw.
        EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), c.message.size())), c.message) << c.name << ": " << shown;
        EXPECT_EQ(readFile(dir / "out.bbs"), kOld) << c.name;
        EXPECT_EQ(namesIn(dir.path()), before) << c.name;
    }
}

TEST_F(TargetTest, ReplacesTheTargetWhole) {
    const test::RunResult run = convert("in.txt", "out.bbs");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(readFile(dir / "out.bbs"), kHello);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"in.txt", "out.bbs", "tolmex.cfg"}));
}

// An existing target hands its mode on to its replacement, while a new one gets 0666 less the
// umask: 027 gives 0640 and 002 gives 0664. The second umask is needed because 0640 is also the
// mode just set on out.bbs, so that result alone could not tell the two rules apart.
TEST_F(TargetTest, KeepsAnExistingModeAndGivesANewOneTheUmasksMode) {
    ::chmod((dir / "out.bbs").c_str(), 0640);
    ASSERT_EQ(convert("in.txt", "out.bbs").status, 0);
    EXPECT_EQ(modeOf(dir / "out.bbs"), 0640u);
    ASSERT_EQ(convert("in.txt", "new.bbs", withUmask(027)).status, 0);
    EXPECT_EQ(modeOf(dir / "new.bbs"), 0640u);
    ASSERT_EQ(convert("in.txt", "other.bbs", withUmask(002)).status, 0);
    EXPECT_EQ(modeOf(dir / "other.bbs"), 0664u);
}

// Both link texts are relative and resolve from the folder that holds the link. The file behind
// dangling.bbs does not exist yet, so that run has to create it at the far end. The final listing
// of the real folder shows that nothing else stays there.
TEST_F(TargetTest, ALinkStaysALink) {
    fs::create_directory(dir / "real");
    fs::create_symlink("real/out.bbs", dir / "link.bbs");
    fs::create_symlink("real/later.bbs", dir / "dangling.bbs");
    writeFile(dir / "real" / "out.bbs", kOld);
    ASSERT_EQ(convert("in.txt", "link.bbs").status, 0);
    ASSERT_EQ(convert("in.txt", "dangling.bbs").status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.bbs"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.bbs"));
    EXPECT_EQ(readFile(dir / "real" / "out.bbs"), kHello);
    EXPECT_EQ(readFile(dir / "real" / "later.bbs"), kHello);
    EXPECT_EQ(namesIn(dir / "real"), (std::set<std::string>{"later.bbs", "out.bbs"}));
}

TEST_F(TargetTest, RefusesADirectoryAndWritesDevicesInPlace) {
    fs::create_directory(dir / "folder");
    const test::RunResult folder = convert("in.txt", "folder");
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(afterBanner(folder.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nCan't open target file `FOLDER'\n"
                                          "  folder: Is a directory\n");

    // /dev/full opens normally and fails each write with ENOSPC, so the progress line naming
    // source and target appears before the error, unlike for the folder above, which is refused at
    // opening.
    const test::RunResult full = convert("in.txt", "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(afterBanner(full.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nReading `IN.TXT', writing `/DEV/FULL'\n\n"
                                        "Can't write target file `/DEV/FULL'\n  /dev/full: No space left on device\n");

    const test::RunResult null = convert("in.txt", "/dev/null");
    EXPECT_EQ(null.status, 0) << null.errors;
    // A run with enough rights that renamed a new file over the target would leave a regular file
    // here.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A FIFO that no one reads is refused at once instead of waited on for ever.
    ASSERT_EQ(::mkfifo((dir / "fifo.bbs").c_str(), 0666), 0);
    // Opening a FIFO for writing normally blocks until a reader comes; the time limit turns such a
    // wait into a failed test instead of a hung suite.
    RunOptions bounded;
    bounded.wallSeconds = 20;
    const test::RunResult fifo = convert("in.txt", "fifo.bbs", bounded);
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(afterBanner(fifo.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nCan't open target file `FIFO.BBS'\n"
                                        "  fifo.bbs: not writable (read-only, or a FIFO that no one reads)\n");

    // Standard output that is a pipe: /dev/stdout leads through /proc to the pipe itself.
    RunOptions throughPipe;
    throughPipe.outputThroughPipe = true;
    const test::RunResult piped = runBinary(dir.path(), {"in.txt", "/dev/stdout", "news"}, {}, throughPipe);
    EXPECT_EQ(piped.status, 0) << piped.errors;
    EXPECT_EQ(piped.output, kHello);
}

TEST_F(TargetTest, SourceAndTargetTheSameFile) {
    fs::create_directory(dir / "sub");
    fs::create_symlink("../in.txt", dir / "sub" / "alias.txt");
    writeFile(dir / "second.txt", "hello\n");
    struct Case {
        std::string source;
        std::string target;
        // The real file that both paths lead to, relative to the test folder: sub/alias.txt points
        // to ../in.txt, which from sub is in.txt itself.
        std::string file;
    };
    const Case cases[] = {{"in.txt", "in.txt", "in.txt"}, {"./in.txt", "sub/../in.txt", "in.txt"},
                          {"sub/alias.txt", "in.txt", "in.txt"}, {"second.txt", "./second.txt", "second.txt"}};
    for (const Case& c : cases) {
        // Three cases share in.txt and each run replaces its content with the output, so the
        // source text has to be put back first.
        writeFile(dir / c.file, "hello\n");
        const test::RunResult run = convert(c.source, c.target);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(readFile(dir / c.file), kHello) << c.source << " -> " << c.target;
    }
}

// A directory that refuses new files: an existing, writable target is written in place.
TEST_F(TargetTest, WritesInPlaceWhereTheDirectoryRefusesNewFiles) {
    if (!test::otherUserCanRun()) GTEST_SKIP() << test::kNoOtherUser;
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    // Seven copies make the old target longer than usual: should old bytes remain after the new
    // content, the comparison below fails.
    writeFile(locked / "out.bbs", kOld + kOld + kOld + kOld + kOld + kOld + kOld);
    writeFile(locked / "in.txt", "hello\n");
    writeFile(locked / "tolmex.cfg", configWith("news", "NOCOLOR\n"));
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((locked / "out.bbs").c_str(), 0666);
    ::chmod((locked / "in.txt").c_str(), 0666);
    ::chmod((locked / "tolmex.cfg").c_str(), 0644);
    ::chmod(locked.c_str(), 0555);
    // Root is not held back by the folder's 0555, so these runs need another user.
    const RunOptions asUser = asNobody();

    const test::RunResult inPlace = runBinary(locked, {"in.txt", "out.bbs", "news"}, {}, asUser);
    EXPECT_EQ(inPlace.status, 0) << inPlace.errors;
    EXPECT_EQ(readFile(locked / "out.bbs"), kHello);

    // With source and target one file and no new file possible beside it, the right output shows
    // that the source was read before its content was overwritten.
    const test::RunResult itself = runBinary(locked, {"in.txt", "./in.txt", "news"}, {}, asUser);
    EXPECT_EQ(itself.status, 0) << itself.errors;
    EXPECT_EQ(readFile(locked / "in.txt"), kHello);

    // A read-only target stays refused, in a directory that takes new files as in one that does not.
    writeFile(dir / "readonly.bbs", kOld);
    ::chmod((dir / "readonly.bbs").c_str(), 0444);
    ::chmod((dir / "tolmex.cfg").c_str(), 0644);
    ::chmod((dir / "in.txt").c_str(), 0644);
    ::chmod(dir.path().c_str(), 0777);
    // The folder is now open to all users, so the refusal comes from the target's own mode 0444,
    // although a new file could have been renamed over it.
    const test::RunResult readOnly = runBinary(dir.path(), {"in.txt", "readonly.bbs", "news"}, {}, asUser);
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_EQ(afterBanner(readOnly.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nCan't open target file `READONLY.BBS'\n"
                                            "  readonly.bbs: not writable (read-only, or a FIFO that no one reads)\n");
    EXPECT_EQ(readFile(dir / "readonly.bbs"), kOld);
    ::chmod(dir.path().c_str(), 0755);

    // Here out.bbs merely serves as a readable source. The target does not exist, so there is
    // nothing to write in place, and the folder takes no new file.
    const test::RunResult refused = runBinary(locked, {"out.bbs", "new.bbs", "news"}, {}, asUser);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(afterBanner(refused.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nCan't open target file `NEW.BBS'\n"
                                           "  new.bbs: no new file can be made in its folder, nor in your temporary folder\n");
    EXPECT_EQ(namesIn(locked), (std::set<std::string>{"in.txt", "out.bbs", "tolmex.cfg"}));
    ::chmod(locked.c_str(), 0755);
}


// Calls TargetFile directly instead of running the program, so each refusal is checked as a value
// and not by its message. The two links point at each other and never reach a file.
TEST(TargetProblems, EachRefusalSaysWhy) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    writeFile(dir / "readonly.bbs", kOld);
    ::chmod((dir / "readonly.bbs").c_str(), 0444);
    struct Case {
        std::string target;
        TargetProblem problem;
    };
    // A trailing slash changes the answer for the same folder: without it the target is a
    // directory, with it a path whose folder is missing. Descriptor 977 is expected not to be open
    // in the test process. The last entry is the counter-example, a new name in an existing
    // folder.
    std::vector<Case> cases = {
        {(dir / "folder").string(), TargetProblem::Directory},
        {(dir / "loop-a").string(), TargetProblem::LinkLoop},
        {(dir / "missing" / "out.bbs").string(), TargetProblem::MissingFolder},
        {(dir / "folder").string() + "/", TargetProblem::MissingFolder},
        {"/dev/fd/977", TargetProblem::ClosedDescriptor},
        {(dir / "new.bbs").string(), TargetProblem::None},
    };
    // Root may write any file.
    if (::geteuid() != 0) cases.push_back({(dir / "readonly.bbs").string(), TargetProblem::NotWritable});
    // Each case gets a fresh TargetFile, and prepare comes before open with the same path.
    for (const Case& c : cases) {
        TargetFile target;
        target.prepare(c.target);
        EXPECT_EQ(target.open(c.target), c.problem) << c.target;
    }
}

}  // namespace
}  // namespace tolmex
