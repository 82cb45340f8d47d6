#include "support/files.hpp"

#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <fstream>
#include <random>
#include <sstream>

namespace tolmex::test {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kPrefix = "tolmex-test-";

// Everything under `path` made enterable and writable by its owner, so that it can be removed
// whatever a test left locked.
void unlockAll(const fs::path& path) {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::recursive_directory_iterator entry(path, ignored), end; entry != end; entry.increment(ignored)) {
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
}

void removeAll(const fs::path& path) {
    unlockAll(path);
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// A test process that was killed (by a timeout, or by hand) could not remove its folders; the
// next one removes those of every test process of this user that is gone.
void removeFoldersOfGoneProcesses(const fs::path& temporary) {
    std::error_code ignored;
    for (fs::directory_iterator entry(temporary, ignored), end; entry != end; entry.increment(ignored)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
        const long pid = std::strtol(name.c_str() + kPrefix.size(), nullptr, 10);
        struct stat info {};
        if (pid <= 0 || ::lstat(entry->path().c_str(), &info) != 0 || info.st_uid != ::getuid() || !S_ISDIR(info.st_mode)) continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) removeAll(entry->path());
    }
}
}  // namespace

TempDir::TempDir() {
    static std::once_flag tidied;
    std::call_once(tidied, [] { removeFoldersOfGoneProcesses(fs::temp_directory_path()); });
    static std::atomic<unsigned> made{0};
    std::random_device entropy;
    path_ = fs::temp_directory_path() /
            (std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(made++) + "-" + std::to_string(entropy()));
    fs::create_directories(path_);
}

TempDir::~TempDir() { removeAll(path_); }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace tolmex::test
