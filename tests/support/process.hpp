#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/files.hpp"

namespace tolmex::test {

struct RunResult {
    int status = -1;     // the exit status, or 128 + the signal that ended the process
    std::string errors;  // standard error, banner included
    std::string output;  // standard output
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// How the child process is set up besides its arguments and environment.
struct RunOptions {
    unsigned umask = 022;
    // Largest file the child may write, in bytes (0: no limit); writes past it fail.
    unsigned long fileSizeLimit = 0;
    // Run as the unprivileged user "nobody" when the tests run as root, so permissions hold.
    bool unprivileged = false;
    // Standard output is a pipe read by the test rather than a file; with a limit, the test
    // closes its end after that many bytes.
    bool outputThroughPipe = false;
    std::size_t outputLimit = 0;
    // Standard output appended to this file (as `>> file` does), instead of captured.
    std::string appendOutputTo;
    // Started with descriptors 0, 1 and 2 closed.
    bool closeStandardDescriptors = false;
    // Started with descriptor 1 alone closed.
    bool closeOutput = false;
    // Started with SIGHUP ignored, as under nohup.
    bool ignoreHangup = false;
    // CPU seconds the child may use, soft and hard limit alike (0: no limit); past it the kernel
    // sends SIGKILL.
    unsigned long cpuSeconds = 0;
    // Seconds of wall-clock time after which the child gets SIGALRM (0: none), so that a test of
    // something that used to hang fails instead.
    unsigned wallSeconds = 0;
    // Root only: the child gets a mount namespace of its own with an empty /proc, as on a system
    // without it (no unnamed temporary files then).
    bool withoutProc = false;
};

// Sets up the calling (child) process as `options` say, in `directory`; false if it cannot.
// Standard error goes to `errorsPath`, standard output to `outputPath` unless options say else;
// no other descriptor stays open.
bool setUpChild(const std::filesystem::path& directory, const RunOptions& options, const std::string& errorsPath,
                const std::string& outputPath, int outputPipe);

// Runs a built program in `directory` with only PATH and `environment` set, standard input on
// /dev/null, and waits for it.
RunResult runProgram(const std::string& program, const std::filesystem::path& directory,
                     const std::vector<std::string>& arguments, const Environment& environment = {},
                     const RunOptions& options = {});

// True when a run with `unprivileged` set can start the built programs: always when the tests
// do not run as root; as root only when user 65534 can reach the binary (not in a folder that
// only its owner may enter).
bool otherUserCanRun();
inline constexpr const char* kNoOtherUser =
    "user 65534 cannot reach the built binary (the build folder is closed to other users)";

// Runs the built tolmex binary.
RunResult runBinary(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                    const Environment& environment = {}, const RunOptions& options = {});

// The program's version as a regular expression.
std::string versionPattern();

// Standard error after the banner; fails the current test if the banner is not exactly there.
std::string afterBanner(const std::string& errors);

}  // namespace tolmex::test
