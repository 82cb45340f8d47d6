#include "driver/target_file.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>

namespace tolmex {

namespace fs = std::filesystem;

namespace {
constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameTries = 100;

// An interrupted run (Ctrl-C, a hang-up, a kill) removes its temporary file before it ends,
// as a failed run does. The name is kept where the signal handler can reach it.
char interruptedTemporary[4096];
volatile std::sig_atomic_t temporaryPending = 0;
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeTemporaryAndStop(int signal) {
    if (temporaryPending != 0) std::remove(interruptedTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void removeOnInterrupt(const fs::path& temporary) {
    const std::string& name = temporary.native();
    if (name.size() >= sizeof interruptedTemporary) return;
    name.copy(interruptedTemporary, name.size());
    interruptedTemporary[name.size()] = '\0';
    temporaryPending = 1;
    for (const int signal : kInterrupts) std::signal(signal, removeTemporaryAndStop);
}

void keepOnInterrupt() { temporaryPending = 0; }

// A target the user may not write stays refused, as when it was opened for writing itself:
// renaming over it would get round its read-only mode.
bool writable(const fs::path& path) {
    std::FILE* probe = std::fopen(path.c_str(), "r+b");
    if (probe == nullptr) return false;
    std::fclose(probe);
    return true;
}

// Follows symbolic links so that the file a link points to is replaced, not the link.
fs::path followLinks(fs::path path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) break;
        const fs::path to = fs::read_symlink(path, error);
        if (error) break;
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    return path;
}
}  // namespace

TargetFile::~TargetFile() {
    if (file_ != nullptr) std::fclose(file_);
    keepOnInterrupt();
    if (!tempPath_.empty()) {
        std::error_code ignored;
        fs::remove(tempPath_, ignored);
    }
}

// Creates the temporary file exclusively, so nothing already standing there is followed or
// overwritten. It gets the mode of any new file (0666 less the umask).
bool TargetFile::openTemporary() {
    std::random_device entropy;
    std::mt19937_64 random(entropy());
    std::string base(1, '.');
    base += finalPath_.filename().string();
    base += ".tolmex-";
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        const fs::path candidate = finalPath_.parent_path() / (base + std::to_string(random() % 1000000000u) + ".tmp");
        errno = 0;
        file_ = std::fopen(candidate.c_str(), "wbx");
        if (file_ != nullptr) {
            tempPath_ = candidate;
            removeOnInterrupt(tempPath_);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool TargetFile::open(const std::string& targetPath) {
    // What the name leads to, through any links; a device or pipe is opened by the name itself
    // (/dev/stdout leads through /proc to a pipe that has no path of its own).
    std::error_code error;
    const fs::file_status status = fs::status(targetPath, error);
    const bool exists = fs::exists(status);
    if (fs::is_directory(status)) return false;
    regular_ = fs::is_regular_file(status);
    finalPath_ = exists && !regular_ ? fs::path(targetPath) : followLinks(targetPath);
    if (exists && !regular_) {
        inPlace_ = true;
        file_ = std::fopen(finalPath_.c_str(), "wb");
    } else if (exists && !writable(finalPath_)) {
        return false;
    } else if (openTemporary()) {
        if (exists) keptMode_ = status.permissions();
    } else if (exists) {
        // The directory refuses new files. Not emptied yet: the source may be this very file,
        // and commit() trims it.
        inPlace_ = true;
        file_ = std::fopen(finalPath_.c_str(), "r+b");
    }
    if (file_ == nullptr) return false;
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

bool TargetFile::commit() {
    bool ok = true;
    long written = 0;
    if (inPlace_ && regular_) {
        written = std::ftell(file_);
        ok = written >= 0;
    }
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    std::error_code error;
    if (inPlace_) {
        if (ok && regular_) fs::resize_file(finalPath_, static_cast<std::uintmax_t>(written), error);
        return ok && !error;
    }
    if (ok && keptMode_) fs::permissions(tempPath_, *keptMode_, error);
    if (ok && !error) fs::rename(tempPath_, finalPath_, error);
    if (!ok || error) return false;
    keepOnInterrupt();
    tempPath_.clear();
    return true;
}

}  // namespace tolmex
