// End-to-end: the old display file survives every failed run, and the new one lands whole.
#include "platform/target_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

#include <set>

#include "platform/in_place_backup_posix.hpp"
#include "support/bytes.hpp"
#include "support/process.hpp"

namespace tolmex {
namespace {

namespace fs = std::filesystem;
using test::afterBanner;
using test::configWith;
using test::namesIn;
using test::readFile;
using test::RunOptions;
using test::runBinary;
using test::TempDir;
using test::writeFile;

const std::string& kOld = test::kOldDisplayFile;
const std::string& kHello = test::kHelloDisplayFile;


unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

RunOptions limited(unsigned long fileSize) {
    RunOptions options;
    options.fileSizeLimit = fileSize;
    return options;
}

RunOptions withUmask(unsigned mask) {
    RunOptions options;
    options.umask = mask;
    return options;
}

// Where a run by `user` with this temporary folder keeps its backup of the file at `path`.
std::string backupOf(const std::string& temporary, unsigned user, const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    TargetIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return temporary + "/tolmex-" + std::to_string(user) + "/" + backupName(identity);
}

RunOptions asNobody() {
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
    test::RunResult convert(const std::string& source, const std::string& target, const RunOptions& options = {}) {
        return runBinary(dir.path(), {source, target, "news"}, {}, options);
    }

    TempDir dir;
};

TEST_F(TargetTest, OldTargetIntactAndNoTemporaryFileAfterEveryFailure) {
    writeFile(dir / "bad.cfg", configWith("news", "BOGUS\n"));
    writeFile(dir / "big.txt", std::string(5000, 'x') + "\n");
    fs::create_directory(dir / "folder");
    const std::set<std::string> before = namesIn(dir.path());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        unsigned long fileSizeLimit;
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

TEST_F(TargetTest, KeepsAnExistingModeAndGivesANewOneTheUmasksMode) {
    ::chmod((dir / "out.bbs").c_str(), 0640);
    ASSERT_EQ(convert("in.txt", "out.bbs").status, 0);
    EXPECT_EQ(modeOf(dir / "out.bbs"), 0640u);
    ASSERT_EQ(convert("in.txt", "new.bbs", withUmask(027)).status, 0);
    EXPECT_EQ(modeOf(dir / "new.bbs"), 0640u);
    ASSERT_EQ(convert("in.txt", "other.bbs", withUmask(002)).status, 0);
    EXPECT_EQ(modeOf(dir / "other.bbs"), 0664u);
}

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

    const test::RunResult full = convert("in.txt", "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(afterBanner(full.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nReading `IN.TXT', writing `/DEV/FULL'\n\n"
                                        "Can't write target file `/DEV/FULL'\n  /dev/full: No space left on device\n");

    const test::RunResult null = convert("in.txt", "/dev/null");
    EXPECT_EQ(null.status, 0) << null.errors;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A FIFO that no one reads is refused at once instead of waited on for ever.
    ASSERT_EQ(::mkfifo((dir / "fifo.bbs").c_str(), 0666), 0);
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
        std::string file;
    };
    const Case cases[] = {{"in.txt", "in.txt", "in.txt"}, {"./in.txt", "sub/../in.txt", "in.txt"},
                          {"sub/alias.txt", "in.txt", "in.txt"}, {"second.txt", "./second.txt", "second.txt"}};
    for (const Case& c : cases) {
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
    writeFile(locked / "out.bbs", kOld + kOld + kOld + kOld + kOld + kOld + kOld);
    writeFile(locked / "in.txt", "hello\n");
    writeFile(locked / "tolmex.cfg", configWith("news", "NOCOLOR\n"));
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((locked / "out.bbs").c_str(), 0666);
    ::chmod((locked / "in.txt").c_str(), 0666);
    ::chmod((locked / "tolmex.cfg").c_str(), 0644);
    ::chmod(locked.c_str(), 0555);
    const RunOptions asUser = asNobody();

    const test::RunResult inPlace = runBinary(locked, {"in.txt", "out.bbs", "news"}, {}, asUser);
    EXPECT_EQ(inPlace.status, 0) << inPlace.errors;
    EXPECT_EQ(readFile(locked / "out.bbs"), kHello);

    const test::RunResult itself = runBinary(locked, {"in.txt", "./in.txt", "news"}, {}, asUser);
    EXPECT_EQ(itself.status, 0) << itself.errors;
    EXPECT_EQ(readFile(locked / "in.txt"), kHello);

    // A read-only target stays refused, in a directory that takes new files as in one that does not.
    writeFile(dir / "readonly.bbs", kOld);
    ::chmod((dir / "readonly.bbs").c_str(), 0444);
    ::chmod((dir / "tolmex.cfg").c_str(), 0644);
    ::chmod((dir / "in.txt").c_str(), 0644);
    ::chmod(dir.path().c_str(), 0777);
    const test::RunResult readOnly = runBinary(dir.path(), {"in.txt", "readonly.bbs", "news"}, {}, asUser);
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_EQ(afterBanner(readOnly.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nCan't open target file `READONLY.BBS'\n"
                                            "  readonly.bbs: not writable (read-only, or a FIFO that no one reads)\n");
    EXPECT_EQ(readFile(dir / "readonly.bbs"), kOld);
    ::chmod(dir.path().c_str(), 0755);

    const test::RunResult refused = runBinary(locked, {"out.bbs", "new.bbs", "news"}, {}, asUser);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(afterBanner(refused.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nCan't open target file `NEW.BBS'\n"
                                           "  new.bbs: no new file can be made in its folder, nor in your temporary folder\n");
    EXPECT_EQ(namesIn(locked), (std::set<std::string>{"in.txt", "out.bbs", "tolmex.cfg"}));
    ::chmod(locked.c_str(), 0755);
}

}  // namespace
}  // namespace tolmex

namespace tolmex {
namespace {

bool runningAsRoot() { return ::geteuid() == 0; }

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
            if (!test::setUpChild(folder, options, "/dev/null", "/dev/null", -1)) ::_exit(127);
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
std::string concurrentText() {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "concurrent line " + std::to_string(i) + "\n";
    return text;
}

// Starts `count` runs of `source` into out.bbs at once in `folder`; their exit statuses (-1 for
// a run that did not exit). With `errors`, run i's standard error goes to the file errors/i.
std::vector<int> statusesOfRunsAtOnce(const fs::path& folder, const RunOptions& options, const std::string& source, int count,
                                      const fs::path& errors = {}) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const std::string errorsPath = errors.empty() ? "/dev/null" : (errors / std::to_string(i)).string();
        const pid_t child = ::fork();
        if (child == 0) {
            if (!test::setUpChild(folder, options, errorsPath, "/dev/null", -1)) ::_exit(127);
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

bool allSucceed(const fs::path& folder, const RunOptions& options, const std::string& source, int count) {
    const std::vector<int> statuses = statusesOfRunsAtOnce(folder, options, source, count);
    return std::all_of(statuses.begin(), statuses.end(), [](int status) { return status == 0; });
}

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

// Concurrent runs on one target: always one complete output, equal to a single run's.
TEST_F(TargetTest, ConcurrentRunsLeaveOneCompleteOutput) {
    writeFile(dir / "text.txt", concurrentText());
    ASSERT_EQ(convert("text.txt", "single.bbs").status, 0);
    const std::string single = readFile(dir / "single.bbs");
    EXPECT_TRUE(allSucceed(dir.path(), {}, "text.txt", 16));
    EXPECT_EQ(readFile(dir / "out.bbs"), single);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"in.txt", "out.bbs", "single.bbs", "text.txt", "tolmex.cfg"}));
}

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

// Concurrent runs on a new target take turns as on an old one: every run succeeds, one complete
// output and nothing else is left, whether the files are unnamed until the end or named from
// the start (no /proc).
TEST_F(FaultTest, ConcurrentRunsOnANewTargetAllSucceedAndLeaveOneCompleteOutput) {
#ifdef TOLMEX_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime needs the /proc that this test takes from the runs";
#endif
    writeFile(dir / "text.txt", concurrentText());
    ASSERT_EQ(convert("text.txt", "single.bbs").status, 0);
    for (const bool withoutProc : {false, true}) {
        RunOptions options;
        options.withoutProc = withoutProc;
        for (int round = 0; round < 5; ++round) {
            fs::remove(dir / "out.bbs");
            const TempDir errors;
            const std::vector<int> statuses = statusesOfRunsAtOnce(dir.path(), options, "text.txt", 8, errors.path());
            for (std::size_t i = 0; i < statuses.size(); ++i) {
                EXPECT_EQ(statuses[i], 0) << withoutProc << ", round " << round << ": "
                                          << afterBanner(readFile(errors.path() / std::to_string(i)));
            }
            EXPECT_EQ(readFile(dir / "out.bbs"), readFile(dir / "single.bbs")) << withoutProc;
            EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"in.txt", "out.bbs", "single.bbs", "text.txt", "tolmex.cfg"}))
                << withoutProc << ", round " << round;
        }
    }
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

namespace tolmex {
namespace {

// What a file is: content, owner, group and mode, taken without following a link.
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

namespace tolmex {
namespace {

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

namespace tolmex {
namespace {

// Every refusal keeps its cause, though the user is told only "Can't open target file".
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
    for (const Case& c : cases) {
        TargetFile target;
        target.takeDescriptor(c.target);
        EXPECT_EQ(target.open(c.target), c.problem) << c.target;
    }
}

}  // namespace
}  // namespace tolmex
