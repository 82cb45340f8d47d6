// End-to-end: the old display file survives every failed run, and the new one lands whole.
#include "driver/target_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <set>

#include "support/bytes.hpp"
#include "support/process.hpp"

namespace tolmex {
namespace {

namespace fs = std::filesystem;
using test::afterBanner;
using test::configWith;
using test::readFile;
using test::RunOptions;
using test::runBinary;
using test::TempDir;
using test::writeFile;

// Runs the built program in a temporary folder that each test gets afresh, then judges it from
// outside by its exit status, its messages, the bytes of the target and the names left in the
// folder. The fixture lays out a source, an old target and a config, and a test adds the links,
// modes or limits it needs before a run. The target tests share one pattern: a failed run must
// leave the old bytes, and no run may leave an extra name. The last test forks the program itself,
// because it has to signal a run that is still going.
const std::string kOld = "old display file\r\n";
// What in.txt ("hello\n") becomes under NOCOLOR.
const std::string kHello = "\x0B\x0Chello\r\n\x19\x20\x4F\r\n\x19\x20\x4F\x16\x03\r\nPress ENTER to continue...\x0FR| \r\n";

// Callers compare the whole set, so a leftover file fails a test whatever it is called, and
// directory order plays no part. Subfolders are not entered: a test that cares about one passes it
// in.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

unsigned modeOf(const fs::path& path) {
    // Zeroed first, so a path that cannot be examined gives mode 0 and fails the comparisons below
    // instead of passing on stray memory.
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100640
    // becomes 0640. stat follows links, so a link reports its target's mode.
    return info.st_mode & 07777;
}

class TargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "in.txt", "hello\n");
        writeFile(dir / "out.bbs", kOld);
        writeFile(dir / "tolmex.cfg", configWith("news", "NOCOLOR\n"));
    }
    // Names no config file, so the run uses the tolmex.cfg that SetUp put in its working folder.
    test::RunResult convert(const std::string& source, const std::string& target, const RunOptions& options = {}) {
        return runBinary(dir.path(), {source, target, "news"}, {}, options);
    }

    TempDir dir;
};

TEST_F(TargetTest, OldTargetIntactAndNoTemporaryFileAfterEveryFailure) {
    writeFile(dir / "bad.cfg", configWith("news", "BOGUS\n"));
    // 5001 bytes of source against the limit of 1000 in the write error case, so the failure comes
    // after the target was opened.
    writeFile(dir / "big.txt", std::string(5000, 'x') + "\n");
    fs::create_directory(dir / "folder");
    // Taken once every input exists and before the first run, so that any difference later was
    // made by a run.
    const std::set<std::string> before = namesIn(dir.path());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        RunOptions options;
        std::string message;
    };
    const Case cases[] = {
        {"usage", {"in.txt", "out.bbs", "news", "tolmex.cfg", "extra"}, {}, "Usage:\nTOLMEX [<source> <target>] <label> [config file]\n"},
        {"config error", {"in.txt", "out.bbs", "news", "bad.cfg"}, {}, "Unknown statement: `BOGUS'\n"},
        {"missing source", {"absent.txt", "out.bbs", "news"}, {}, "Can't open source file `ABSENT.TXT'\n"},
        {"unreadable source", {"folder", "out.bbs", "news"}, {}, "Can't read source file `FOLDER'\n"},
        {"write error", {"big.txt", "out.bbs", "news"}, {022, 1000, false}, "Can't write target file `OUT.BBS'\n"},
    };
    for (const Case& c : cases) {
        const test::RunResult run = runBinary(dir.path(), c.arguments, {}, c.options);
        EXPECT_EQ(run.status, 1) << c.name;
        const std::string shown = afterBanner(run.errors);
        // Compares only the end of the output, since progress lines may come before the error. The
        // min keeps the unsigned subtraction from wrapping: if 10 characters were shown for a
        // 27-character message, the start is 0 and the comparison fails cleanly.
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
    // A new file gets 0666 without the umask's bits: 027 leaves 0640 here, and 002 leaves 0664
    // below.
    ASSERT_EQ(convert("in.txt", "new.bbs", {027, 0, false}).status, 0);
    EXPECT_EQ(modeOf(dir / "new.bbs"), 0640u);
    ASSERT_EQ(convert("in.txt", "other.bbs", {002, 0, false}).status, 0);
    EXPECT_EQ(modeOf(dir / "other.bbs"), 0664u);
}

TEST_F(TargetTest, ALinkStaysALink) {
    fs::create_directory(dir / "real");
    fs::create_symlink("real/out.bbs", dir / "link.bbs");
    // Its far end does not exist yet, so the run has to create real/later.bbs through the link
    // rather than put a file in the link's place.
    fs::create_symlink("real/later.bbs", dir / "dangling.bbs");
    writeFile(dir / "real" / "out.bbs", kOld);
    ASSERT_EQ(convert("in.txt", "link.bbs").status, 0);
    ASSERT_EQ(convert("in.txt", "dangling.bbs").status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.bbs"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.bbs"));
    EXPECT_EQ(readFile(dir / "real" / "out.bbs"), kHello);
    EXPECT_EQ(readFile(dir / "real" / "later.bbs"), kHello);
    // The folder behind the links must be free of leftovers too.
    EXPECT_EQ(namesIn(dir / "real"), (std::set<std::string>{"later.bbs", "out.bbs"}));
}

TEST_F(TargetTest, RefusesADirectoryAndWritesDevicesInPlace) {
    fs::create_directory(dir / "folder");
    const test::RunResult folder = convert("in.txt", "folder");
    EXPECT_EQ(folder.status, 1);
    // No "Reading" line appears, because the run stops at the open. /dev/full below opens normally
    // and fails only when written, so there the line does appear.
    EXPECT_EQ(afterBanner(folder.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nCan't open target file `FOLDER'\n");

    const test::RunResult full = convert("in.txt", "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(afterBanner(full.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nReading `IN.TXT', writing `/DEV/FULL'\n\n"
                                        "Can't write target file `/DEV/FULL'\n");

    const test::RunResult null = convert("in.txt", "/dev/null");
    EXPECT_EQ(null.status, 0) << null.errors;
    // A run that renamed a new file over the target would have left a regular file here.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // Standard output that is a pipe: /dev/stdout leads through /proc to the pipe itself.
    const test::RunResult piped = runBinary(dir.path(), {"in.txt", "/dev/stdout", "news"}, {}, {022, 0, false, true});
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
    // The same file by equal names, by a path through "..", by a symbolic link and by a "./"
    // prefix, so comparing the two names as text would not be enough to notice it.
    const Case cases[] = {{"in.txt", "in.txt", "in.txt"}, {"./in.txt", "sub/../in.txt", "in.txt"},
                          {"sub/alias.txt", "in.txt", "in.txt"}, {"second.txt", "./second.txt", "second.txt"}};
    for (const Case& c : cases) {
        // Each run turns its source into output, so the next case needs the plain text back.
        writeFile(dir / c.file, "hello\n");
        const test::RunResult run = convert(c.source, c.target);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(readFile(dir / c.file), kHello) << c.source << " -> " << c.target;
    }
}

// A directory that refuses new files: an existing, writable target is written in place.
TEST_F(TargetTest, WritesInPlaceWhereTheDirectoryRefusesNewFiles) {
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    // Seven copies make 126 bytes, more than the new content, so a write in place that does not
    // shorten the file leaves an old tail and fails the comparison.
    writeFile(locked / "out.bbs", kOld + kOld + kOld + kOld + kOld + kOld + kOld);
    writeFile(locked / "in.txt", "hello\n");
    writeFile(locked / "tolmex.cfg", configWith("news", "NOCOLOR\n"));
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((locked / "out.bbs").c_str(), 0666);
    ::chmod((locked / "in.txt").c_str(), 0666);
    ::chmod((locked / "tolmex.cfg").c_str(), 0644);
    ::chmod(locked.c_str(), 0555);
    // The third field runs the program as an unprivileged user; root would ignore the 0555 of the
    // folder.
    const RunOptions asUser{022, 0, true};

    const test::RunResult inPlace = runBinary(locked, {"in.txt", "out.bbs", "news"}, {}, asUser);
    EXPECT_EQ(inPlace.status, 0) << inPlace.errors;
    EXPECT_EQ(readFile(locked / "out.bbs"), kHello);

    // Source and target are one file with no second file to rename over it, so the text must
    // survive being overwritten.
    const test::RunResult itself = runBinary(locked, {"in.txt", "./in.txt", "news"}, {}, asUser);
    EXPECT_EQ(itself.status, 0) << itself.errors;
    EXPECT_EQ(readFile(locked / "in.txt"), kHello);

    // A read-only target stays refused, in a directory that takes new files as in one that does not.
    writeFile(dir / "readonly.bbs", kOld);
    ::chmod((dir / "readonly.bbs").c_str(), 0444);
    ::chmod((dir / "tolmex.cfg").c_str(), 0644);
    ::chmod((dir / "in.txt").c_str(), 0644);
    ::chmod(dir.path().c_str(), 0777);
    // The folder is 0777 here, so a rename could replace the file despite its 0444; the run must
    // respect the file's own mode.
    const test::RunResult readOnly = runBinary(dir.path(), {"in.txt", "readonly.bbs", "news"}, {}, asUser);
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_EQ(afterBanner(readOnly.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nCan't open target file `READONLY.BBS'\n");
    EXPECT_EQ(readFile(dir / "readonly.bbs"), kOld);
    ::chmod(dir.path().c_str(), 0755);

    // With no existing file to write into and no right to create one, nothing is left but to
    // refuse.
    const test::RunResult refused = runBinary(locked, {"out.bbs", "new.bbs", "news"}, {}, asUser);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(afterBanner(refused.errors), "Scanning `TOLMEX.CFG' for label `NEWS'\n\nCan't open target file `NEW.BBS'\n");
    EXPECT_EQ(namesIn(locked), (std::set<std::string>{"in.txt", "out.bbs", "tolmex.cfg"}));
    ::chmod(locked.c_str(), 0755);
}

}  // namespace
}  // namespace tolmex

namespace tolmex {
namespace {

// An interrupted run is a failed run too: the old target stays and the temporary file goes.
TEST_F(TargetTest, AnInterruptedRunLeavesNoTemporaryFile) {
    ASSERT_EQ(::mkfifo((dir / "slow.txt").c_str(), 0600), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            // _exit ends the child without running the test program's exit handlers or returning
            // into the test.
            if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
            ::execl(TOLMEX_BINARY, TOLMEX_BINARY, "slow.txt", "out.bbs", "news", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The writer's end of the FIFO: tolmex waits for more source while its target is open.
        const int source = ::open((dir / "slow.txt").c_str(), O_WRONLY);
        ASSERT_GE(source, 0);
        // The FIFO stays open after these two bytes, so the run sees no end of file and cannot
        // finish before the signal.
        ASSERT_EQ(::write(source, "a\n", 2), 2);
        bool temporarySeen = false;
        // At most 500 waits of 10 ms, about five seconds, for a name containing ".tolmex-" to show
        // up.
        for (int wait = 0; wait < 500 && !temporarySeen; ++wait) {
            for (const std::string& name : namesIn(dir.path())) temporarySeen |= name.find(".tolmex-") != std::string::npos;
            if (!temporarySeen) ::usleep(10000);
        }
        // Without this the final check would prove nothing: a run stopped before it made its
        // temporary file leaves none anyway.
        EXPECT_TRUE(temporarySeen);
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(source);
        // The run must die of the signal itself; cleaning up and then exiting with a status of its
        // own does not count.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_EQ(readFile(dir / "out.bbs"), kOld);
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"in.txt", "out.bbs", "slow.txt", "tolmex.cfg"})) << signal;
    }
}

}  // namespace
}  // namespace tolmex
