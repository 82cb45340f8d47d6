/*
 * Starts a program in a forked child with a controlled environment, directory and limits, and
 * hands back its exit status with what it wrote to standard error and standard output. Both
 * streams go to files in a temporary directory that lives only as long as the run, so they are
 * read back after the child has ended and before that directory is removed. Small helpers check
 * the banner, read and write files byte for byte, and build or display test data.
 */
#include "support/run_binary.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

namespace tolmex::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device entropy;
    path_ = fs::temp_directory_path() / ("tolmex-test-" + std::to_string(entropy()) + std::to_string(::getpid()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // With an error code passed, neither call below throws a filesystem error, which must not
    // leave a destructor.
    std::error_code ignored;
    // A test may have taken away the owner's rights on the directory; without them its entries
    // could not be listed or removed.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

RunResult runProgram(const std::string& program, const fs::path& directory, const std::vector<std::string>& arguments,
                     const Environment& environment, const RunOptions& options) {
    TempDir capture;
    const fs::path errorsPath = capture / "stderr";
    const fs::path outputPath = capture / "stdout";
    std::vector<std::string> envStrings{"PATH=/usr/bin:/bin"};
    for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);

    const pid_t child = ::fork();
    // The child leaves only through execve or _exit. A plain return would run the destructor of
    // `capture` here too and delete the files the parent is about to read.
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : envStrings) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const int in = ::open("/dev/null", O_RDONLY);
        // Opened before the change of user below: the descriptors stay usable afterwards, whoever
        // owns the files. Opening before umask also keeps the tested mask away from them.
        const int err = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || err < 0 || out < 0 || ::chdir(directory.c_str()) != 0) ::_exit(127);
        ::umask(options.umask);
        if (options.fileSizeLimit > 0) {
            // Ignored, SIGXFSZ turns a write past the limit into a failed write (EFBIG).
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The group goes first, since after setuid the process no longer has the right to change
        // it. Status 126 tells this failure from the 127 of a failed open, chdir or execve.
        if (options.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    RunResult result;
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by SIGKILL (9) gives 137, the way a shell reports it.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.errors = readFile(errorsPath);
    result.output = readFile(outputPath);
    return result;
}

RunResult runTolmex(const fs::path& directory, const std::vector<std::string>& arguments, const Environment& environment,
                    const RunOptions& options) {
    return runProgram(TOLMEX_BINARY, directory, arguments, environment, options);
}

std::string afterBanner(const std::string& errors) {
    static const std::regex banner(
        "\nTolmex\nVersion 3\\.10 - [A-Z][a-z]{2} [ 0-3][0-9] [0-9]{4} - [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\n\n");
    std::smatch match;
    // match_continuous ties the match to the first byte, so a banner after other output does not
    // count.
    const bool found = std::regex_search(errors, match, banner, std::regex_constants::match_continuous);
    EXPECT_TRUE(found) << "no banner at the start of: " << errors;
    return found ? errors.substr(static_cast<std::size_t>(match.length(0))) : errors;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Binary mode keeps line feeds as given; an existing file is replaced.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `body` must bring its own final line feed, or STOP would land on its last line.
std::string configWith(const std::string& label, const std::string& body) {
    return "BEGIN tolmex\nSTART " + label + "\n" + body + "STOP " + label + "\nEND tolmex\n";
}

std::string stored(const std::string& bytes) {
    std::string result;
    for (const char byte : bytes) {
        if (byte == '\n') result += '\r';
        result += byte;
    }
    return result;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    for (const char byte : bytes) {
        // A plain char may be negative, which would index before the table; E9 must give 14 and 9.
        const auto value = static_cast<unsigned char>(byte);
        if (!result.empty()) result += ' ';
        result += digits[value >> 4];
        result += digits[value & 15];
    }
    return result;
}

}  // namespace tolmex::testing
