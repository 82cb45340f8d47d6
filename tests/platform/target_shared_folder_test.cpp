// Folders that other users may write: links planted or swapped there, and the turn-taking lock.
#include "support/target_runs.hpp"

namespace tolmex {
namespace {

using namespace test;
namespace fs = std::filesystem;

struct FileState {
    std::string content;
    uid_t owner = 0;
    gid_t group = 0;
    unsigned mode = 0;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return {readFile(path), info.st_uid, info.st_gid, static_cast<unsigned>(info.st_mode & 07777)};
}

// Writes through TargetFile in this process, so a test can act between the open and the commit.
TargetProblem writeThrough(TargetFile& target, const std::string& bytes) {
    if (!target.sink().write(bytes.data(), bytes.size())) return TargetProblem::WriteFailed;
    return target.commit();
}

// A read lock on the whole file, as fcntl takes it.
const struct flock kReadLock = {F_RDLCK, SEEK_SET, 0, 0, 0};

// Sets fs.protected_symlinks for the test's length where the system lets it; the value it had
// comes back at the end.
class ProtectedSymlinks {
public:
    explicit ProtectedSymlinks(const std::string& value) {
        before_ = readFile(kSetting);
        set_ = ::access(kSetting, W_OK) == 0 && value + "\n" != before_ && writeSetting(value);
    }
    ~ProtectedSymlinks() {
        if (set_) writeSetting(before_);
    }
    std::string now() const { return readFile(kSetting); }

private:
    static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
    static bool writeSetting(const std::string& value) {
        const int fd = ::open(kSetting, O_WRONLY);
        const bool written = fd >= 0 && ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
        if (fd >= 0) ::close(fd);
        return written;
    }
    std::string before_;
    bool set_ = false;
};

// A shared folder like /tmp (sticky, world-writable, root's), a user's file planted in it and a
// root file elsewhere that the user would like to own.
class SharedFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the victim and another user to play the adversary";
        fs::create_directory(shared);
        fs::create_directory(elsewhere);
        ::chmod(dir.path().c_str(), 0755);
        ::chmod(shared.c_str(), 01777);
        writeFile(victim, "* * * * * root job\n");
        ::chmod(victim.c_str(), 0644);
        before = stateOf(victim);
    }
    // The adversary's plant: a file of theirs, setuid and open to all.
    void plantFile(const fs::path& at) {
        writeFile(at, "bait\n");
        ::chown(at.c_str(), 65534, 65534);
        ::chmod(at.c_str(), 06777);
    }
    // A link of theirs to the victim, put in place of `at` in one step.
    void plantLink(const fs::path& at) {
        const fs::path link = shared / "link.tmp";
        fs::remove(link);
        fs::create_symlink(victim, link);
        ::lchown(link.c_str(), 65534, 65534);
        fs::rename(link, at);
    }

    TempDir dir;
    fs::path shared = dir / "shared";
    fs::path elsewhere = dir / "etc";
    fs::path victim = elsewhere / "crontab";
    FileState before;
};

// The name is swapped for a link between the look and the rename: the run refuses, and the
// file the link leads to is neither replaced nor given away.
TEST_F(SharedFolderTest, ALinkSwappedInBeforeTheRenameIsRefused) {
    const fs::path target = shared / "news.bbs";
    plantFile(target);
    TargetFile file;
    ASSERT_EQ(file.open(target.string()), TargetProblem::None);
    plantLink(target);
    EXPECT_EQ(writeThrough(file, "display file\r\n"), TargetProblem::Changed);
    EXPECT_EQ(stateOf(victim), before);
    EXPECT_TRUE(fs::is_symlink(target));
}

// A link that another user put in a shared folder is not followed, whatever the system's own
// setting; the runner's own link there, and any link in a folder of one owner, still is.
TEST_F(SharedFolderTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    for (const char* setting : {"0", "1"}) {
        const ProtectedSymlinks protection(setting);
        const fs::path target = shared / "news.bbs";
        fs::remove(target);
        plantLink(target);
        TargetFile theirs;
        EXPECT_EQ(theirs.open(target.string()), TargetProblem::LinkRefused) << "fs.protected_symlinks " << protection.now();
        EXPECT_EQ(stateOf(victim), before);

        const fs::path mine = shared / "mine.bbs";
        fs::remove(mine);
        fs::create_symlink(elsewhere / "mine.bbs", mine);
        TargetFile own;
        ASSERT_EQ(own.open(mine.string()), TargetProblem::None);
        EXPECT_EQ(writeThrough(own, "mine\r\n"), TargetProblem::None);
        EXPECT_EQ(readFile(elsewhere / "mine.bbs"), "mine\r\n");
    }
}

// The attack as it runs in the wild: while root converts into the shared folder again and
// again, the other user keeps flipping the name between a file of theirs and a link to the
// victim. The victim is never replaced nor re-owned.
TEST_F(SharedFolderTest, AFlippingLinkNeverHandsOverAFile) {
    writeFile(dir / "in.txt", "hello\n");
    writeFile(dir / "tolmex.cfg", test::configWith("news", "NOCOLOR\n"));
    const fs::path target = shared / "news.bbs";
    for (const char* setting : {"0", "1"}) {
        const ProtectedSymlinks protection(setting);
        const pid_t flipper = ::fork();
        if (flipper == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
            const std::string file = (shared / "f.tmp").string(), link = (shared / "l.tmp").string();
            for (;;) {
                ::unlink(file.c_str());
                const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 06777);
                if (fd >= 0) ::fchmod(fd, 06777), ::close(fd);
                ::rename(file.c_str(), target.c_str());
                ::unlink(link.c_str());
                if (::symlink(victim.c_str(), link.c_str()) == 0) ::rename(link.c_str(), target.c_str());
            }
        }
        for (int run = 0; run < 150; ++run) {
            const test::RunResult result = runBinary(dir.path(), {"in.txt", target.string(), "news"});
            ASSERT_EQ(stateOf(victim), before) << "run " << run << ", fs.protected_symlinks " << protection.now();
            // A run either replaced the plain file or refused the name that changed under it.
            if (result.status != 0) {
                ASSERT_NE(result.errors.find("Can't open target file"), std::string::npos) << result.errors;
            }
        }
        ::kill(flipper, SIGKILL);
        ::waitpid(flipper, nullptr, 0);
        EXPECT_EQ(namesIn(elsewhere), (std::set<std::string>{"crontab"}));
    }
}

// A run waits for this user's other run on the same target only so long, then gives up; a
// lock that a mere reader of the target takes on the file itself delays nothing.
TEST(TargetLock, AnotherRunIsWaitedForOnlySoLongAndAReadersLockNotAtAll) {
    TempDir dir;
    for (const std::string name : {"out.bbs", "new.bbs"}) {
        const fs::path target = dir / name;
        if (name == "out.bbs") writeFile(target, kOld);
        TargetFile first;
        ASSERT_EQ(first.open(target.string()), TargetProblem::None);
        TargetFile waiting;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(waiting.open(target.string(), std::chrono::milliseconds(1000)), TargetProblem::Locked) << name;
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
        EXPECT_EQ(writeThrough(first, "first\r\n"), TargetProblem::None);
        TargetFile after;
        ASSERT_EQ(after.open(target.string(), std::chrono::milliseconds(1000)), TargetProblem::None) << name;
        EXPECT_EQ(writeThrough(after, "after\r\n"), TargetProblem::None);
        EXPECT_EQ(readFile(target), "after\r\n");
    }
    const fs::path target = dir / "out.bbs";
    const int reader = ::open(target.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(reader, LOCK_EX), 0);
    ASSERT_EQ(::fcntl(reader, F_SETLK, &kReadLock), 0);
    TargetFile run;
    EXPECT_EQ(run.open(target.string(), std::chrono::milliseconds(1000)), TargetProblem::None);
    EXPECT_EQ(writeThrough(run, "new\r\n"), TargetProblem::None);
    EXPECT_EQ(readFile(target), "new\r\n");
    ::close(reader);
    EXPECT_EQ(kTargetLockWait, std::chrono::seconds(60));
}

}  // namespace
}  // namespace tolmex
