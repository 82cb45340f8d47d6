// Runs of the binary while something else happens: signals, descriptors, failed writes and
// other runs on the same target.
#include "support/target_runs.hpp"

namespace tolmex {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Every signal that would end the run ends it as a failed run: old target whole, nothing left.
// SIGPIPE is ignored (a write to a closed pipe fails instead), and so is a SIGHUP that was
// ignored when the run started.
TEST_F(TargetTest, SignalsLeaveTheOldTargetAndNothingElse) {
    const std::set<std::string> before{"in.txt", "out.bbs", "slow.txt", "tolmex.cfg"};
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN, 40, SIGRTMAX, SIGKILL}) {
        SlowRun run(dir.path(), "out.bbs");
        run.feed("a\n");
        ASSERT_FALSE(run.targetDescriptor().empty()) << signal;
        run.signal(signal);
        EXPECT_EQ(run.finish(), 128 + signal) << signal;
        EXPECT_EQ(readFile(dir / "out.bbs"), kOld) << signal;
        EXPECT_EQ(namesIn(dir.path()), before) << signal;
    }
    // After a kill -9 the next run writes the target as usual.
    EXPECT_EQ(convert("in.txt", "out.bbs").status, 0);
    EXPECT_EQ(readFile(dir / "out.bbs"), kHello);

    for (const bool nohup : {false, true}) {
        RunOptions options;
        options.ignoreHangup = nohup;
        SlowRun run(dir.path(), nohup ? "hup.bbs" : "pipe.bbs", options);
        run.feed("hello\n");
        ASSERT_FALSE(run.targetDescriptor().empty());
        run.signal(nohup ? SIGHUP : SIGPIPE);
        EXPECT_EQ(run.finish(), 0) << nohup;
        EXPECT_EQ(readFile(dir / (nohup ? "hup.bbs" : "pipe.bbs")), kHello) << nohup;
    }
}

// While it is written the new file is the owner's alone; its mode comes at the end.
TEST_F(TargetTest, TheTemporaryFileIsPrivateUntilItIsInPlace) {
    ::chmod((dir / "out.bbs").c_str(), 0640);
    SlowRun run(dir.path(), "out.bbs");
    run.feed("hello\n");
    const std::string descriptor = run.targetDescriptor();
    ASSERT_FALSE(descriptor.empty());
    EXPECT_EQ(modeOf(descriptor), 0600u);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(modeOf(dir / "out.bbs"), 0640u);
    EXPECT_EQ(readFile(dir / "out.bbs"), kHello);
}

TEST_F(TargetTest, DescriptorsStandardAndNamed) {
    // Started with 0, 1 and 2 closed: no file takes their place, so no message lands in the target.
    RunOptions closed;
    closed.closeStandardDescriptors = true;
    EXPECT_EQ(convert("in.txt", "closed.bbs", closed).status, 0);
    EXPECT_EQ(readFile(dir / "closed.bbs"), kHello);

    // `>> app.bbs` and /dev/stdout: appended to, never replaced.
    writeFile(dir / "app.bbs", kOld);
    RunOptions append;
    append.appendOutputTo = (dir / "app.bbs").string();
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        EXPECT_EQ(convert("in.txt", name, append).status, 0) << name;
    }
    EXPECT_EQ(readFile(dir / "app.bbs"), kOld + kHello + kHello + kHello);

    // Descriptor 1 closed at the start: /dev/stdout names nothing, not the null device.
    RunOptions noOutput;
    noOutput.closeOutput = true;
    for (const char* name : {"/dev/stdout", "/dev/fd/1"}) {
        const test::RunResult closedOutput = convert("in.txt", name, noOutput);
        EXPECT_EQ(closedOutput.status, 1) << name;
        EXPECT_NE(closedOutput.errors.find("Can't open target file"), std::string::npos) << closedOutput.errors;
    }

    // A reader that goes away: the failed write is reported, with status 1.
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line of text number " + std::to_string(i) + "\n";
    writeFile(dir / "big.txt", big);
    RunOptions shortReader;
    shortReader.outputThroughPipe = true;
    shortReader.outputLimit = 10;
    const test::RunResult piped = convert("big.txt", "/dev/stdout", shortReader);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(afterBanner(piped.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nReading `BIG.TXT', writing `/DEV/STDOUT'\n\n"
                                         "Can't write target file `/DEV/STDOUT'\n  /dev/stdout: Broken pipe\n");
}

// The first failed write ends the run, even on a source without end; the old target stays.
TEST_F(TargetTest, TheFirstFailedWriteEndsTheRun) {
    RunOptions closedPipe;
    closedPipe.outputThroughPipe = true;
    closedPipe.outputLimit = 100;
    RunOptions sizeLimit = limited(100000);
    for (RunOptions* options : {&closedPipe, &sizeLimit}) {
        options->cpuSeconds = 20;  // a run that goes on reading fails the test instead of hanging it
        options->wallSeconds = 30;
    }
    const test::RunResult piped = convert("/dev/zero", "/dev/stdout", closedPipe);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(afterBanner(piped.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nReading `/DEV/ZERO', writing `/DEV/STDOUT'\n\n"
                                         "Can't write target file `/DEV/STDOUT'\n  /dev/stdout: Broken pipe\n");
    const test::RunResult file = convert("/dev/zero", "out.bbs", sizeLimit);
    EXPECT_EQ(file.status, 1);
    EXPECT_NE(file.errors.find("Can't write target file `OUT.BBS'\n"), std::string::npos) << file.errors;
    EXPECT_EQ(readFile(dir / "out.bbs"), kOld);
}

// /dev/fd/3 means the caller's descriptor 3: closed here, so there is no such target, even
// though the run's own source would take that number.
TEST_F(TargetTest, ANamedDescriptorIsTheCallersOwn) {
    const test::RunResult run = convert("in.txt", "/dev/fd/3");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(afterBanner(run.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nCan't open target file `/DEV/FD/3'\n"
                                       "  /dev/fd/3: the descriptor it names is not open\n");
    EXPECT_EQ(readFile(dir / "in.txt"), "hello\n");
}

TEST_F(TargetTest, LoopsMissingFoldersAndLongNames) {
    fs::create_symlink("loop-b.bbs", dir / "loop-a.bbs");
    fs::create_symlink("loop-a.bbs", dir / "loop-b.bbs");
    for (const char* target : {"loop-a.bbs", "nodir/out.bbs"}) {
        const test::RunResult run = convert("in.txt", target);
        EXPECT_EQ(run.status, 1) << target;
        EXPECT_NE(run.errors.find("Can't open target file"), std::string::npos) << run.errors;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "loop-a.bbs"));
    // The longest name the system allows still gets its temporary file beside it.
    const std::string longest(255, 'n');
    writeFile(dir / longest, kOld);
    EXPECT_EQ(convert("in.txt", longest).status, 0);
    EXPECT_EQ(readFile(dir / longest), kHello);
    EXPECT_EQ(convert("in.txt", std::string(254, 'm')).status, 0);
}

// Concurrent runs on one target take turns: every run succeeds and one complete output, equal
// to a single run's, is all that is left, on an old target and on a new one, whether the files
// are unnamed until the end or named from the start (no /proc, which needs root to take away).
TEST_F(TargetTest, ConcurrentRunsAllSucceedAndLeaveOneCompleteOutput) {
    writeFile(dir / "text.txt", concurrentText());
    ASSERT_EQ(convert("text.txt", "single.bbs").status, 0);
    const struct {
        const char* name;
        bool newTarget;
        bool withoutProc;
        int runs;
        int rounds;
    } cases[] = {{"an old target", false, false, 16, 1}, {"a new target", true, false, 8, 5}, {"a new target, no /proc", true, true, 8, 5}};
    for (const auto& c : cases) {
#ifdef TOLMEX_SANITIZED
        if (c.withoutProc) continue;  // the sanitizer runtime needs the /proc this takes from the runs
#endif
        if (c.withoutProc && !runningAsRoot()) continue;
        RunOptions options;
        options.withoutProc = c.withoutProc;
        for (int round = 0; round < c.rounds; ++round) {
            if (c.newTarget) fs::remove(dir / "out.bbs");
            const TempDir errors;
            const std::vector<int> statuses = statusesOfRunsAtOnce(dir.path(), options, "text.txt", c.runs, errors.path());
            for (std::size_t i = 0; i < statuses.size(); ++i) {
                EXPECT_EQ(statuses[i], 0) << c.name << ", round " << round << ": " << afterBanner(readFile(errors.path() / std::to_string(i)));
            }
            EXPECT_EQ(readFile(dir / "out.bbs"), readFile(dir / "single.bbs")) << c.name;
            EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"in.txt", "out.bbs", "single.bbs", "text.txt", "tolmex.cfg"}))
                << c.name << ", round " << round;
        }
    }
}

}  // namespace
}  // namespace tolmex
