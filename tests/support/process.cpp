/*
 * Runs programs in child processes with a controlled environment, descriptors, limits and user,
 * and collects their status and output. The strings and the pipe are prepared before the fork; the
 * child then configures itself through setUpChild and execs, while the parent drains the pipe,
 * reaps the child and reads the capture files. A child that cannot be set up or exec'd ends with
 * status 127.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>

#include "version.hpp"

namespace tolmex::test {

namespace fs = std::filesystem;

RunResult runProgram(const std::string& program, const fs::path& directory, const std::vector<std::string>& arguments,
                     const Environment& environment, const RunOptions& options) {
    // Removed on return, after the captures are read. The child leaves through exec or _exit,
    // neither of which runs this destructor, so it cannot delete the folder under the parent.
    TempDir capture;
    const fs::path errorsPath = capture / "stderr";
    const fs::path outputPath = capture / "stdout";
    std::vector<std::string> envStrings{"PATH=/usr/bin:/bin"};
    for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
    int pipeEnds[2] = {-1, -1};
    if (options.outputThroughPipe && ::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }

    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : envStrings) envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (options.outputThroughPipe) ::close(pipeEnds[0]);
        if (!setUpChild(directory, options, errorsPath.string(), outputPath.string(), pipeEnds[1])) ::_exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    RunResult result;
    // The parent's copy of the write end must go first, or read would never report end of file.
    // Draining comes before waitpid because a child blocked on a full pipe would not exit.
    if (options.outputThroughPipe) {
        ::close(pipeEnds[1]);
        char chunk[4096];
        ssize_t got = 0;
        // The limit is checked between reads, so output may exceed it: with a limit of 100, the
        // first read can still bring 4096 bytes.
        while ((options.outputLimit == 0 || result.output.size() < options.outputLimit) &&
               ((got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))) {
            if (got > 0) result.output.append(chunk, static_cast<std::size_t>(got));
        }
        ::close(pipeEnds[0]);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by SIGKILL (9) gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.errors = readFile(errorsPath);
    if (!options.outputThroughPipe) result.output = readFile(outputPath);
    return result;
}

bool setUpChild(const fs::path& directory, const RunOptions& options, const std::string& errorsPath,
                const std::string& outputPath, int outputPipe) {
    // Opened while still the original user, who can write to the capture folder, and before chdir,
    // so relative paths resolve against the caller's directory.
    const int in = ::open("/dev/null", O_RDONLY);
    const int err = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int out = outputPipe;
    // Takes precedence over the pipe. Without O_CREAT, a file that does not exist makes the setup
    // fail.
    if (!options.appendOutputTo.empty()) {
        out = ::open(options.appendOutputTo.c_str(), O_WRONLY | O_APPEND);
    } else if (out < 0) {
        out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (in < 0 || err < 0 || out < 0 || ::chdir(directory.c_str()) != 0) return false;
    ::umask(options.umask);
    if (options.fileSizeLimit > 0) {
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.cpuSeconds > 0) {
        const rlimit limit{options.cpuSeconds, options.cpuSeconds};
        ::setrlimit(RLIMIT_CPU, &limit);
    }
    // Needs root, so it precedes the change of user. Making the mounts private keeps the new /proc
    // from spreading to the parent's namespace.
    if (options.withoutProc && (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)) {
        return false;
    }
    // Limits and ignored signals survive exec, so they are set explicitly instead of being
    // inherited from the test process.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGHUP, options.ignoreHangup ? SIG_IGN : SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    // The group goes first: once the user is no longer root, setgid would be refused.
    if (options.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // A number up to 2 is now a standard stream itself and must stay open.
    for (const int fd : {in, out, err}) {
        if (fd > 2) ::close(fd);
    }
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (options.wallSeconds > 0) ::alarm(options.wallSeconds);
    // Done last, since dup2 above would reopen them. The program's own first open then gets
    // descriptor 0.
    if (options.closeStandardDescriptors) {
        for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    }
    if (options.closeOutput) ::close(1);
    return true;
}

bool otherUserCanRun() {
    if (::geteuid() != 0) return true;
    // Asked in a child because giving up root cannot be undone; the answer is kept for later
    // calls.
    static const bool can = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
            ::_exit(::access(TOLMEX_BINARY, X_OK) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return can;
}

RunResult runBinary(const fs::path& directory, const std::vector<std::string>& arguments, const Environment& environment,
                    const RunOptions& options) {
    return runProgram(TOLMEX_BINARY, directory, arguments, environment, options);
}

// Escapes the dots, so that 1.2 becomes 1\.2 and does not match 1x2.
std::string versionPattern() { return std::regex_replace(std::string(kVersion), std::regex("\\."), "\\."); }

std::string afterBanner(const std::string& errors) {
    static const std::regex banner("\nTolmex\nVersion " + versionPattern() +
                                   " - [A-Z][a-z]{2} [ 0-3][0-9] [0-9]{4} - [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\n\n");
    std::smatch match;
    // match_continuous ties the match to the first character. On a mismatch the test continues
    // with the whole text.
    const bool found = std::regex_search(errors, match, banner, std::regex_constants::match_continuous);
    EXPECT_TRUE(found) << "no banner at the start of: " << errors;
    return found ? errors.substr(static_cast<std::size_t>(match.length(0))) : errors;
}

}  // namespace tolmex::test
