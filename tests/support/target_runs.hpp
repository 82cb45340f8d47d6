// What the target-file tests share: a folder with a source, an old display file and a config,
// runs of the binary in it (slow ones fed through a FIFO, many at once), small file systems and
// held slot files.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <set>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/in_place_backup_posix.hpp"
#include "platform/target_file.hpp"
#include "support/bytes.hpp"
#include "support/process.hpp"

namespace tolmex::test {

namespace fs = std::filesystem;
using ::tolmex::test::afterBanner;
using ::tolmex::test::configWith;
using ::tolmex::test::namesIn;
using ::tolmex::test::readFile;
using ::tolmex::test::RunOptions;
using ::tolmex::test::runBinary;
using ::tolmex::test::TempDir;
using ::tolmex::test::writeFile;

inline const std::string& kOld = kOldDisplayFile;
inline const std::string& kHello = kHelloDisplayFile;

inline unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

inline RunOptions limited(unsigned long fileSize) {
    RunOptions options;
    options.fileSizeLimit = fileSize;
    return options;
}

inline RunOptions withUmask(unsigned mask) {
    RunOptions options;
    options.umask = mask;
    return options;
}

// Where a run by `user` with this temporary folder keeps its backup of the file at `path`.
inline std::string backupOf(const std::string& temporary, unsigned user, const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    TargetIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return temporary + "/tolmex-" + std::to_string(user) + "/" + backupName(identity);
}

inline RunOptions asNobody() {
    RunOptions options;
    options.unprivileged = true;
    return options;
}

class TargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "in.txt", "hello\n");
        writeFile(dir / "out.bbs", kOld);
        writeFile(dir / "tolmex.cfg", configWith("news", "NOCOLOR\n"));
    }
    RunResult convert(const std::string& source, const std::string& target, const RunOptions& options = {}) {
        return runBinary(dir.path(), {source, target, "news"}, {}, options);
    }

    TempDir dir;
};

inline bool runningAsRoot() { return ::geteuid() == 0; }

// A tmpfs of its own, for faults of a file system: full, or out of inodes.
class SmallFileSystem {
public:
    SmallFileSystem(const fs::path& at, const std::string& options) : at_(at) {
        fs::create_directories(at_);
        mounted_ = ::system(("mount -t tmpfs -o " + options + " tmpfs '" + at_.string() + "' 2>/dev/null").c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) (void)::system(("umount '" + at_.string() + "'").c_str());
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

// A run that reads its source from a FIFO the test feeds, so that it stands still mid-run with
// its target open until the test writes more or closes the FIFO.
class SlowRun {
public:
    SlowRun(const fs::path& folder, const std::string& target, const RunOptions& options = {}, const std::string& temporary = "/tmp")
        : folder_(folder), target_(target) {
        const fs::path fifo = folder / "slow.txt";
        if (!fs::exists(fifo)) ::mkfifo(fifo.c_str(), 0666);
        std::string path = "PATH=/usr/bin:/bin", tmpdir = "TMPDIR=" + temporary;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!setUpChild(folder, options, "/dev/null", "/dev/null", -1)) ::_exit(127);
            char* const environment[] = {path.data(), tmpdir.data(), nullptr};
            ::execle(TOLMEX_BINARY, TOLMEX_BINARY, "slow.txt", target.c_str(), "news", static_cast<char*>(nullptr), environment);
            ::_exit(127);
        }
        // The run's end of the FIFO, waited for only while the run lives.
        for (int wait = 0; wait < 2000 && source_ < 0; ++wait) {
            source_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (source_ >= 0) {
                ::fcntl(source_, F_SETFL, ::fcntl(source_, F_GETFL) & ~O_NONBLOCK);
                break;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                ADD_FAILURE() << "the run ended before it opened its source";
                break;
            }
            ::usleep(5000);
        }
    }
    ~SlowRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            finish();
        }
    }
    void feed(const std::string& bytes) {
        ASSERT_GE(source_, 0);
        EXPECT_EQ(::write(source_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The descriptor through which the run writes its new file (a file in the folder other than
    // the source and, unless the target is written in place, other than the old target, which
    // the run holds open too), waited for; empty if none shows.
    std::string targetDescriptor(bool inPlace = false) {
        for (int wait = 0; wait < 1000; ++wait) {
            const fs::path fds = "/proc/" + std::to_string(pid_) + "/fd";
            std::error_code error;
            for (const fs::directory_entry& entry : fs::directory_iterator(fds, error)) {
                const std::string to = fs::read_symlink(entry.path(), error).string();
                const bool old = to == (folder_ / target_).string();
                if (to.rfind(folder_.string() + "/", 0) == 0 && to != (folder_ / "slow.txt").string() && old == inPlace) {
                    return entry.path().string();
                }
            }
            ::usleep(5000);
        }
        return {};
    }
    void signal(int number) { ::kill(pid_, number); }
    // The run's threads, as the kernel lists them.
    std::size_t threads() const {
        std::error_code error;
        const fs::directory_iterator tasks("/proc/" + std::to_string(pid_) + "/task", error);
        return error ? 0 : static_cast<std::size_t>(std::distance(fs::begin(tasks), fs::end(tasks)));
    }
    // Closes the source and waits: the exit status, or 128 + the signal that ended the run.
    int finish() {
        if (source_ >= 0) ::close(source_);
        source_ = -1;
        if (pid_ < 0) return -1;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    fs::path folder_;
    std::string target_;
    pid_t pid_ = -1;
    int source_ = -1;
};

// Text long enough that concurrent runs on it overlap.
inline std::string concurrentText() {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "concurrent line " + std::to_string(i) + "\n";
    return text;
}

// Starts `count` runs of `source` into out.bbs at once in `folder`; their exit statuses (-1 for
// a run that did not exit). With `errors`, run i's standard error goes to the file errors/i.
inline std::vector<int> statusesOfRunsAtOnce(const fs::path& folder, const RunOptions& options, const std::string& source, int count,
                                      const fs::path& errors = {}) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const std::string errorsPath = errors.empty() ? "/dev/null" : (errors / std::to_string(i)).string();
        const pid_t child = ::fork();
        if (child == 0) {
            if (!setUpChild(folder, options, errorsPath, "/dev/null", -1)) ::_exit(127);
            ::execl(TOLMEX_BINARY, TOLMEX_BINARY, source.c_str(), "out.bbs", "news", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children.push_back(child);
    }
    std::vector<int> statuses;
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return statuses;
}

inline bool allSucceed(const fs::path& folder, const RunOptions& options, const std::string& source, int count) {
    const std::vector<int> statuses = statusesOfRunsAtOnce(folder, options, source, count);
    return std::all_of(statuses.begin(), statuses.end(), [](int status) { return status == 0; });
}

// Every signal that would end the run ends it as a failed run: old target whole, nothing left.

// Faults that need a file system of their own or another user: these run as root (as CI does).
class FaultTest : public TargetTest {
protected:
    void SetUp() override {
        if (!runningAsRoot()) GTEST_SKIP() << "needs root to mount a small tmpfs and to run as another user";
        TargetTest::SetUp();
    }
};

// A file of a slot's name that a live run holds: its lock is held while the object lives.
class HeldFile {
public:
    explicit HeldFile(const std::string& name) {
        writeFile(name, "in use");
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        locked_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldFile() { ::close(fd_); }
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// Where no unnamed file can be had (here: no /proc), the temporary file is named, in the first
// slot that no live run holds; what killed runs on this target left in any slot is removed by

}  // namespace tolmex::test
