// Faults that need a file system of their own or another user: full disks, killed runs
// leaving files, owners and modes (run as root, as CI does; skipped otherwise).
#include "support/target_runs.hpp"

namespace tolmex {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Where no unnamed file can be had (here: no /proc), the temporary file is named, in the first
// slot that no live run holds; what killed runs on this target left in any slot is removed by
// the next run, and nothing else: not a live run's file, another user's or another target's.
TEST_F(FaultTest, ARunRemovesWhatKilledRunsLeft) {
#ifdef TOLMEX_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime needs the /proc that this test takes from the runs";
#endif
    RunOptions noProc;
    noProc.withoutProc = true;
    const std::string target = (dir / "out.bbs").string();
    const HeldFile live(temporaryFileName(target, 0));
    ASSERT_TRUE(live.locked());
    {
        SlowRun killed(dir.path(), "out.bbs", noProc);
        killed.feed("a\n");
        ASSERT_FALSE(killed.targetDescriptor().empty());
        killed.signal(SIGKILL);
        EXPECT_EQ(killed.finish(), 128 + SIGKILL);
    }
    const std::string killedFile = temporaryFileName(target, 1);
    EXPECT_TRUE(fs::exists(killedFile)) << "the killed run took the slot after the live run's and left its file";
    const std::string othersFile = temporaryFileName(target, 2), staleFile = temporaryFileName(target, 15);
    const std::string otherTarget = temporaryFileName((dir / "other.bbs").string(), 3);
    for (const std::string& name : {othersFile, staleFile, otherTarget}) writeFile(name, "left behind");
    ASSERT_EQ(::chown(othersFile.c_str(), 65534, 65534), 0);
    ASSERT_EQ(runBinary(dir.path(), {"in.txt", "out.bbs", "news"}, {}, noProc).status, 0);
    EXPECT_EQ(readFile(dir / "out.bbs"), kHello);
    std::set<std::string> expected = {"in.txt", "out.bbs", "slow.txt", "tolmex.cfg"};
    for (const std::string& name : {temporaryFileName(target, 0), othersFile, otherTarget}) {
        expected.insert(fs::path(name).filename().string());
    }
    EXPECT_EQ(namesIn(dir.path()), expected);

    // With /proc the file is unnamed until the end, and takes a free slot's name only for the
    // rename: past the live run's, over a leftover.
    writeFile(killedFile, "left behind");
    ASSERT_EQ(runBinary(dir.path(), {"in.txt", "out.bbs", "news"}).status, 0);
    EXPECT_EQ(readFile(dir / "out.bbs"), kHello);
    EXPECT_EQ(namesIn(dir.path()), expected);
}

// Past its first blocks a large target is written on a thread of its own: a signal still ends
// the run as a failed one, the named file removed by the run's handler, whichever thread is busy.
TEST_F(FaultTest, SignalsWhileBlocksAreWrittenBehindLeaveNothing) {
#ifdef TOLMEX_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime needs the /proc that this test takes from the runs";
#endif
    RunOptions noProc;
    noProc.withoutProc = true;
    std::string big;
    for (int i = 0; i < 60000; ++i) big += "a line long enough to take several blocks " + std::to_string(i) + "\n";
    const std::set<std::string> before{"in.txt", "out.bbs", "slow.txt", "tolmex.cfg"};
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SlowRun run(dir.path(), "out.bbs", noProc);
        run.feed(big);  // taken whole before the write returns: the thread is started by then
        ASSERT_FALSE(run.targetDescriptor().empty()) << signal;
        ASSERT_GE(run.threads(), 2u) << signal;
        run.signal(signal);
        EXPECT_EQ(run.finish(), 128 + signal) << signal;
        EXPECT_EQ(readFile(dir / "out.bbs"), kOld) << signal;
        EXPECT_EQ(namesIn(dir.path()), before) << signal;
    }
}

TEST_F(FaultTest, AFullDiskOrNoInodesLeaveTheOldTarget) {
    const std::string kDiskFull = "  out.bbs: No space left on device\n";
    struct Case {
        const char* name;
        std::string mountOptions;
        bool locked;  // the directory refuses new files: in place, as nobody
        std::string message;
        int lines = 5000;  // of the source
        bool decoded = false;  // from UTF-8
    };
    const Case cases[] = {
        {"full disk", "size=64k", false, "Can't write target file `OUT.BBS'\n" + kDiskFull},
        {"no free inodes", "size=1m,nr_inodes=5", false,
         "Can't open target file `OUT.BBS'\n  out.bbs: no new file can be made in its folder, nor in your temporary folder\n"},
        {"full disk, written in place", "size=64k", true, "Can't write target file `OUT.BBS'\n" + kDiskFull},
        // Past its first blocks a large target is written on a thread of its own.
        {"full disk, blocks written behind", "size=2m", false, "Can't write target file `OUT.BBS'\n" + kDiskFull, 60000},
        // And past its first megabyte a decoded source is decoded on threads of their own.
        {"full disk, read ahead", "size=2m", false, "Can't write target file `OUT.BBS'\n" + kDiskFull, 60000, true},
    };
    for (const Case& c : cases) {
        std::string big;
        const std::string line = c.decoded ? "a line long enough \xE2\x80\x94 caf\xC3\xA9 \xE2\x80\x94 to fill the disk "
                                           : "a line long enough to fill the disk quickly ";
        for (int i = 0; i < c.lines; ++i) big += line + std::to_string(i) + "\n";
        if (c.locked && !test::otherUserCanRun()) continue;  // written in place by another user
        const fs::path small = dir / "small";
        SmallFileSystem mount(small, c.mountOptions);
        ASSERT_TRUE(mount.mounted()) << c.name;
        writeFile(small / "tolmex.cfg", configWith("news", c.decoded ? "NOCOLOR\nCHARSET UTF-8\n" : "NOCOLOR\n"));
        writeFile(small / "out.bbs", kOld);
        writeFile(dir / "big.txt", big);
        // Whatever room is left is taken: inodes by empty files, blocks by a filler.
        for (int i = 0; i < 8; ++i) writeFile(small / (std::to_string(i) + ".fill"), "");
        if (c.locked) {
            ::chmod((small / "out.bbs").c_str(), 0666);
            ::chmod(small.c_str(), 0555);
        }
        RunOptions options;
        options.unprivileged = c.locked;
        const std::set<std::string> before = namesIn(small);
        const test::RunResult run = runBinary(small, {(dir / "big.txt").string(), "out.bbs", "news"}, {}, options);
        EXPECT_EQ(run.status, 1) << c.name;
        const std::string shown = afterBanner(run.errors);
        EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), c.message.size())), c.message) << c.name << ": " << shown;
        EXPECT_EQ(readFile(small / "out.bbs"), kOld) << c.name;
        EXPECT_EQ(namesIn(small), before) << c.name;
        ::chmod(small.c_str(), 0755);
    }
}

TEST_F(FaultTest, AnEndlessSourceOnAFullDiskStopsAtOnce) {
    const fs::path small = dir / "small";
    SmallFileSystem mount(small, "size=64k");
    ASSERT_TRUE(mount.mounted());
    writeFile(small / "out.bbs", kOld);
    RunOptions guarded;
    guarded.cpuSeconds = 20;
    guarded.wallSeconds = 30;
    const test::RunResult run = runBinary(dir.path(), {"/dev/zero", (small / "out.bbs").string(), "news"}, {}, guarded);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("Can't write target file"), std::string::npos) << run.errors;
    EXPECT_EQ(readFile(small / "out.bbs"), kOld);
    EXPECT_EQ(namesIn(small), (std::set<std::string>{"out.bbs"}));
}

TEST_F(FaultTest, InPlaceRunsAreRestoredAndSerialised) {
    if (!test::otherUserCanRun()) GTEST_SKIP() << test::kNoOtherUser;
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    writeFile(locked / "tolmex.cfg", configWith("news", "NOCOLOR\n"));
    writeFile(locked / "out.bbs", kOld);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((locked / "out.bbs").c_str(), 0666);
    ::chmod(locked.c_str(), 0777);
    ::mkfifo((locked / "slow.txt").c_str(), 0666);
    ::chmod(locked.c_str(), 0555);
    const std::string backup = backupOf("/tmp", 65534, locked / "out.bbs");
    for (const int signal : {SIGINT, SIGRTMIN, 40, SIGRTMAX}) {
        SlowRun run(locked, "out.bbs", asNobody());
        run.feed(std::string(3000, 'x') + "\n");
        ASSERT_FALSE(run.targetDescriptor(true).empty());
        for (int wait = 0; wait < 1000 && !fs::exists(backup); ++wait) ::usleep(2000);
        run.signal(signal);
        EXPECT_EQ(run.finish(), 128 + signal);
        EXPECT_EQ(readFile(locked / "out.bbs"), kOld) << signal;
        EXPECT_FALSE(fs::exists(backup)) << signal << ": a signal that can be caught takes the backup along";
    }
    writeFile(dir / "text.txt", concurrentText());
    ::chmod((dir / "text.txt").c_str(), 0644);
    ASSERT_EQ(convert("text.txt", "single.bbs").status, 0);
    EXPECT_TRUE(allSucceed(locked, asNobody(), (dir / "text.txt").string(), 16));
    EXPECT_EQ(readFile(locked / "out.bbs"), readFile(dir / "single.bbs"));
    ::chmod(locked.c_str(), 0755);
}

TEST_F(FaultTest, OwnerKeptForRootAndSetuidNeverGivenAway) {
    if (!test::otherUserCanRun()) GTEST_SKIP() << test::kNoOtherUser;
    // As root over a file of someone else's: owner and group stay, and the display file is no
    // program (the set-id and execute bits go).
    ::chown((dir / "out.bbs").c_str(), 65534, 65534);
    ::chmod((dir / "out.bbs").c_str(), 04755);
    ASSERT_EQ(convert("in.txt", "out.bbs").status, 0);
    struct stat info {};
    ::stat((dir / "out.bbs").c_str(), &info);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(readFile(dir / "out.bbs"), kHello);

    // As another user over root's writable file: a new file could not be root's, so it is
    // written in place, root's still; a setuid program of root's is refused whole.
    ::chmod(dir.path().c_str(), 0777);
    ::chmod((dir / "in.txt").c_str(), 0644);
    ::chmod((dir / "tolmex.cfg").c_str(), 0644);
    for (const unsigned mode : {0666u, 04777u}) {
        writeFile(dir / "root.bbs", kOld);
        ::chown((dir / "root.bbs").c_str(), 0, 0);
        ::chmod((dir / "root.bbs").c_str(), mode);
        EXPECT_EQ(convert("in.txt", "root.bbs", asNobody()).status, mode == 0666u ? 0 : 1) << std::oct << mode;
        ::stat((dir / "root.bbs").c_str(), &info);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_gid, 0u);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(readFile(dir / "root.bbs"), mode == 0666u ? kHello : kOld);
    }
    ::chmod(dir.path().c_str(), 0755);
}

// A setgid board folder gives new files its group: root's file there keeps root's group and
// mode, and a hard link to a setuid program, replaced, is no program.
TEST_F(FaultTest, ASetgidFolderGivesNoGroupAndNoProgramIsMade) {
    const fs::path board = dir / "board";
    fs::create_directory(board);
    ::chown(board.c_str(), 0, 65534);
    ::chmod(board.c_str(), 02775);
    writeFile(board / "news.bbs", kOld);
    ::chown((board / "news.bbs").c_str(), 0, 0);
    ::chmod((board / "news.bbs").c_str(), 0640);
    writeFile(dir / "program", "#!/bin/sh\n");
    ::chmod((dir / "program").c_str(), 04755);
    fs::create_hard_link(dir / "program", board / "linked.bbs");
    for (const std::string name : {"news.bbs", "linked.bbs"}) {
        ASSERT_EQ(convert("in.txt", "board/" + name).status, 0) << name;
        struct stat info {};
        ::stat((board / name).c_str(), &info);
        EXPECT_EQ(info.st_uid, 0u) << name;
        EXPECT_EQ(info.st_gid, 0u) << name;
        EXPECT_EQ(info.st_mode & 07777, name == "news.bbs" ? 0640u : 0644u) << name;
        EXPECT_EQ(readFile(board / name), kHello);
    }
    EXPECT_EQ(modeOf(dir / "program"), 04755u);
}

}  // namespace
}  // namespace tolmex
