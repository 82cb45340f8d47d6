// A catchable signal at any moment of a run leaves the old target or the new one, and nothing
// else: the run is stopped at each of its system calls in turn and signalled there.
#include "platform/target_file.hpp"

#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "support/bytes.hpp"
#include "support/process.hpp"

namespace tolmex {
namespace {

namespace fs = std::filesystem;
using test::namesIn;
using test::readFile;
using test::RunOptions;
using test::TempDir;
using test::writeFile;

const std::string& kOld = test::kOldDisplayFile;
const std::string& kHello = test::kHelloDisplayFile;


// Runs tolmex in `folder` under ptrace and sends `signal` while it is stopped at its `stop`-th
// system-call stop (entries and exits both count), then lets it go. The exit status, or 128 +
// the signal that ended it; -1 when the run ended before that stop.
int signalAtStop(const fs::path& folder, const RunOptions& options, const std::string& temporary, int stop, int signal) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!test::setUpChild(folder, options, "/dev/null", "/dev/null", -1)) ::_exit(127);
        std::string path = "PATH=/usr/bin:/bin", tmpdir = "TMPDIR=" + temporary;
        char* const environment[] = {path.data(), tmpdir.data(), nullptr};
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execle(TOLMEX_BINARY, TOLMEX_BINARY, "in.txt", "out.bbs", "news", static_cast<char*>(nullptr), environment);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);  // stopped at the exec
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int stops = 0;
    long passOn = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(passOn));
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) || WIFSIGNALED(status)) return -1;
        passOn = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
        if (passOn == 0 && ++stops == stop) break;
    }
    // Pending while the run is stopped, the signal meets it as it goes on, untraced.
    ::kill(child, signal);
    ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class SignalPoints : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
#ifdef TOLMEX_SANITIZED
        GTEST_SKIP() << "the sanitizer runtime's own system calls would multiply the points a hundredfold";
#endif
        if (GetParam() && ::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder that refuses new files to another user";
        if (GetParam() && !test::otherUserCanRun()) GTEST_SKIP() << test::kNoOtherUser;
        ::chmod(dir.path().c_str(), 0755);
        fs::create_directory(board);
        fs::create_directory(temporary);
        ::chmod(temporary.c_str(), 01777);
        writeFile(board / "in.txt", "hello\n");
        writeFile(board / "tolmex.cfg", test::configWith("news", "NOCOLOR\n"));
        ::chmod((board / "in.txt").c_str(), 0644);
        ::chmod((board / "tolmex.cfg").c_str(), 0644);
        if (GetParam()) {
            options.unprivileged = true;
            ::chmod(board.c_str(), 0555);
        }
    }
    void TearDown() override { ::chmod(board.c_str(), 0755); }
    void resetTarget() {
        ::chmod(board.c_str(), 0755);
        writeFile(board / "out.bbs", kOld);
        ::chmod((board / "out.bbs").c_str(), 0666);
        if (GetParam()) ::chmod(board.c_str(), 0555);
    }

    TempDir dir;
    fs::path board = dir / "board";
    fs::path temporary = dir / "tmp";
    RunOptions options;
};

// Written in place (a folder that refuses new files) or through a new file beside the target:
// SIGTERM at every system call of the run leaves the old target or the new one, no backup, no
// part of one, no lock and no temporary file.
TEST_P(SignalPoints, ACatchableSignalAtAnySystemCallLeavesNothing) {
    const std::set<std::string> expected{"in.txt", "out.bbs", "tolmex.cfg"};
    std::set<int> endings;
    int stop = 1;
    for (;; ++stop) {
        resetTarget();
        const int status = signalAtStop(board, options, temporary.string(), stop, SIGTERM);
        if (status == -1) break;
        endings.insert(status);
        const std::string now = readFile(board / "out.bbs");
        ASSERT_TRUE(now == kOld || now == kHello) << "stop " << stop << ", status " << status;
        ASSERT_TRUE(status != 0 || now == kHello) << "stop " << stop << ": a run that succeeded left the old target";
        ASSERT_EQ(namesIn(board), expected) << "stop " << stop;
        const fs::path own = temporary / ("tolmex-" + std::to_string(GetParam() ? 65534 : ::geteuid()));
        ASSERT_TRUE(namesIn(own).empty()) << "stop " << stop << ": " << *namesIn(own).begin();
        ASSERT_TRUE(namesIn(temporary).size() <= 1) << "stop " << stop;
    }
    EXPECT_GT(stop, 50) << "the run was stopped at its system calls";
    EXPECT_TRUE(endings.count(128 + SIGTERM) == 1 && endings.count(0) == 1) << "the signal met the run before and after its end";
}

INSTANTIATE_TEST_SUITE_P(InPlaceAndBeside, SignalPoints, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "InPlace" : "NewFileBeside"; });

}  // namespace
}  // namespace tolmex
