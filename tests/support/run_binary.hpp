#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tolmex::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct RunResult {
    int status = -1;
    std::string errors;  // standard error, banner included
    std::string output;  // standard output, which must stay empty
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// How the child process is set up besides its arguments and environment.
struct RunOptions {
    unsigned umask = 022;
    // Largest file the child may write, in bytes (0: no limit); writes past it fail.
    unsigned long fileSizeLimit = 0;
    // Run as the unprivileged user "nobody" when the tests run as root, so permissions hold.
    bool unprivileged = false;
};

// Runs a built program in `directory` with only PATH and `environment` set.
RunResult runProgram(const std::string& program, const std::filesystem::path& directory,
                     const std::vector<std::string>& arguments, const Environment& environment = {},
                     const RunOptions& options = {});

// Runs the built tolmex binary.
RunResult runTolmex(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                    const Environment& environment = {}, const RunOptions& options = {});

// Standard error after the banner; fails the current test if the banner is not exactly there.
std::string afterBanner(const std::string& errors);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A config file with the "tolmex" block holding one section `label` with `body`.
std::string configWith(const std::string& label, const std::string& body);

// The bytes as stored: every 0A becomes 0D 0A.
std::string stored(const std::string& bytes);

// Bytes shown as hex pairs, so a failed comparison shows where they differ.
std::string hex(const std::string& bytes);

}  // namespace tolmex::testing
