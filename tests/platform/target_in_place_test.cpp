// Targets written in place, where the folder refuses new files: the backup, its repair and
// kills at every point.
#include "support/target_runs.hpp"

namespace tolmex {
namespace {

using namespace test;
namespace fs = std::filesystem;

// A folder that refuses new files, with an existing target that the user "nobody" may write:
// runs there write the target in place, keeping its old content in a backup in their own
// temporary folder.
class InPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder that refuses new files to another user";
        if (!test::otherUserCanRun()) GTEST_SKIP() << test::kNoOtherUser;
        fs::create_directory(locked);
        fs::create_directory(temporary);
        ::chmod(dir.path().c_str(), 0755);
        ::chmod(temporary.c_str(), 01777);
        writeFile(locked / "tolmex.cfg", test::configWith("news", "NOCOLOR\n"));
        writeFile(locked / "spin.cfg", test::configWith("news", "NOCOLOR\nMAXBLANK -1\n"));
        writeFile(locked / "in.txt", "hello\n");
        fs::create_directory(locked / "folder");
        ::mkfifo((locked / "slow.txt").c_str(), 0666);
        resetTarget(kOld);
        ::chmod(locked.c_str(), 0555);
    }
    void TearDown() override { ::chmod(locked.c_str(), 0755); }

    void resetTarget(const std::string& content) {
        writeFile(locked / "out.bbs", content);
        ::chmod((locked / "out.bbs").c_str(), 0666);
    }
    std::string backup() const { return backupOf(temporary.string(), 65534, locked / "out.bbs"); }
    fs::path privateFolder() const { return temporary / "tolmex-65534"; }
    test::Environment environment() const { return {{"TMPDIR", temporary.string()}}; }
    test::RunResult run(const std::vector<std::string>& arguments, RunOptions options = asNobody()) {
        options.unprivileged = true;
        return runBinary(locked, arguments, environment(), options);
    }
    // A run that fails only after it has had the target: its source is a folder.
    test::RunResult repair() { return run({"folder", "out.bbs", "news"}); }
    bool waitFor(const std::string& path) {
        for (int wait = 0; wait < 1000 && !fs::exists(path); ++wait) ::usleep(2000);
        return fs::exists(path);
    }

    TempDir dir;
    fs::path locked = dir / "locked";
    fs::path temporary = dir / "tmp";
};

// Killed while converting, however it is killed: the target is as it was, the backup stays
// behind, and the next run on the target removes it and writes the target.
TEST_F(InPlaceTest, AKilledRunLeavesTheTargetAndABackupTheNextRunRemoves) {
    for (const bool stopFirst : {false, true}) {
        {
            SlowRun slow(locked, "out.bbs", asNobody(), temporary.string());
            slow.feed("a\n");
            ASSERT_TRUE(waitFor(backup())) << stopFirst;
            if (stopFirst) slow.signal(SIGSTOP);
            slow.signal(SIGKILL);
            EXPECT_EQ(slow.finish(), 128 + SIGKILL);
        }
        EXPECT_EQ(readFile(locked / "out.bbs"), kOld) << stopFirst;
        EXPECT_TRUE(fs::exists(backup())) << stopFirst;
        EXPECT_EQ(run({"in.txt", "out.bbs", "news"}).status, 0);
        EXPECT_EQ(readFile(locked / "out.bbs"), kHello);
        EXPECT_FALSE(fs::exists(backup()));
        resetTarget(kOld);
    }

    // A hard CPU limit: the kernel kills a run that spins on an endless source of dropped lines.
    RunOptions limited = asNobody();
    limited.cpuSeconds = 1;
    EXPECT_EQ(run({"/dev/zero", "out.bbs", "news", "spin.cfg"}, limited).status, 128 + SIGKILL);
    EXPECT_EQ(readFile(locked / "out.bbs"), kOld);
    EXPECT_TRUE(fs::exists(backup()));
    EXPECT_EQ(repair().status, 1);
    EXPECT_EQ(readFile(locked / "out.bbs"), kOld);
    EXPECT_FALSE(fs::exists(backup()));
}

// Killed while the new content was going over the target: the next run puts the old content
// back from the backup (here a run that then fails, so the old content is what stays).
TEST_F(InPlaceTest, ATargetCutShortIsPutBackFromItsBackup) {
    const int folder = ::open(locked.c_str(), O_PATH | O_DIRECTORY);
    const int target = ::open((locked / "out.bbs").c_str(), O_RDONLY);
    const std::string header = backupHeader(identityOf(target, folder, "out.bbs"), static_cast<long long>(kOld.size()), 999999);
    ::close(target);
    ::close(folder);
    fs::create_directory(privateFolder());
    ::chown(privateFolder().c_str(), 65534, 65534);
    ::chmod(privateFolder().c_str(), 0700);
    writeFile(backup(), header + kOld);
    ::chown(backup().c_str(), 65534, 65534);
    ::chmod(backup().c_str(), 0600);
    writeFile(locked / "out.bbs", "new, cut sh");
    const test::RunResult failed = repair();
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.errors.find("Can't read source file `FOLDER'"), std::string::npos) << failed.errors;
    EXPECT_EQ(readFile(locked / "out.bbs"), kOld);
    EXPECT_FALSE(fs::exists(backup()));

    // Any run on the target repairs it first, also one that would not write in place: one that
    // then fails leaves the old content, one that succeeds leaves no backup behind.
    ::chmod(locked.c_str(), 0777);
    for (const bool succeeds : {false, true}) {
        writeFile(backup(), header + kOld);
        ::chown(backup().c_str(), 65534, 65534);
        ::chmod(backup().c_str(), 0600);
        writeFile(locked / "out.bbs", "new, cut sh");
        EXPECT_EQ((succeeds ? run({"in.txt", "out.bbs", "news"}) : repair()).status, succeeds ? 0 : 1);
        EXPECT_EQ(readFile(locked / "out.bbs"), succeeds ? kHello : kOld);
        EXPECT_FALSE(fs::exists(backup())) << succeeds;
        resetTarget(kOld);
    }
    ::chmod(locked.c_str(), 0555);

    // Someone else's file of that name is neither trusted nor removed: the run refuses.
    writeFile(backup(), header + "planted\n");
    ::chmod(backup().c_str(), 0600);
    EXPECT_EQ(run({"in.txt", "out.bbs", "news"}).status, 1);
    EXPECT_EQ(readFile(locked / "out.bbs"), kOld);
    EXPECT_EQ(readFile(backup()), header + "planted\n");
}

// In place, a target with a second name is refused: that name's content would change too.
TEST_F(InPlaceTest, AHardLinkedTargetIsNotWrittenInPlace) {
    fs::create_hard_link(locked / "out.bbs", dir / "second.bbs");
    const test::RunResult refused = run({"in.txt", "out.bbs", "news"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.errors.find("Can't open target file `OUT.BBS'"), std::string::npos) << refused.errors;
    EXPECT_EQ(readFile(locked / "out.bbs"), kOld);
    EXPECT_EQ(readFile(dir / "second.bbs"), kOld);
    fs::remove(dir / "second.bbs");
    EXPECT_EQ(run({"in.txt", "out.bbs", "news"}).status, 0);
    EXPECT_EQ(readFile(locked / "out.bbs"), kHello);
}

// kill -9 at points spread over the whole run: after the next run's repair the target is
// always the old display file or the new one, whole, and no backup is left.
TEST_F(InPlaceTest, KillsAtAnyPointLeaveTheOldOrTheNewTarget) {
    std::string text, old;
    for (int i = 0; i < 200000; ++i) text += "line " + std::to_string(i) + " of the new text\n";
    for (int i = 0; i < 200000; ++i) old += "an old line " + std::to_string(i) + "\r\n";
    ::chmod(locked.c_str(), 0755);
    writeFile(locked / "big.txt", text);
    ::chmod((locked / "big.txt").c_str(), 0644);
    ::chmod(locked.c_str(), 0555);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run({"big.txt", "out.bbs", "news"}).status, 0);
    // The kills are spread over the time a whole run takes here.
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const std::string fresh = readFile(locked / "out.bbs");
    constexpr int kAttempts = 30;
    std::set<std::string> outcomes;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        resetTarget(old);
        const pid_t child = ::fork();
        if (child == 0) {
            if (!test::setUpChild(locked, asNobody(), "/dev/null", "/dev/null", -1)) ::_exit(127);
            std::string path = "PATH=/usr/bin:/bin", tmpdir = "TMPDIR=" + temporary.string();
            char* const environment[] = {path.data(), tmpdir.data(), nullptr};
            ::execle(TOLMEX_BINARY, TOLMEX_BINARY, "big.txt", "out.bbs", "news", static_cast<char*>(nullptr), environment);
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(whole.count() * attempt / kAttempts));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        repair();
        const std::string now = readFile(locked / "out.bbs");
        ASSERT_TRUE(now == old || now == fresh) << "attempt " << attempt << ": " << now.size() << " bytes";
        ASSERT_TRUE(namesIn(privateFolder()).empty()) << attempt << ": " << *namesIn(privateFolder()).begin();
        outcomes.insert(now == old ? "old" : "new");
    }
    EXPECT_EQ(outcomes.count("old"), 1u) << "the earliest kills come before the end";
}

}  // namespace
}  // namespace tolmex
