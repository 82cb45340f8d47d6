#include "platform/target_file.hpp"

#include "platform/posix_signals.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolmex {

namespace {
constexpr int kMaxLinkHops = 40;

// What a signal handler must undo; kept where it can reach it without allocating.
enum Pending : int { kNothing = 0, kRemoveTemporary = 1, kRestoreInPlace = 2 };
volatile std::sig_atomic_t pending = kNothing;
char pendingTemporary[PATH_MAX + 1];
int pendingTarget = -1;
int pendingBackup = -1;
off_t pendingOldSize = 0;

bool writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

// Copies `from` (from its start) over `to` from its start; only async-signal-safe calls.
bool copyWhole(int from, int to) {
    static char chunk[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(from, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(to, chunk + done, static_cast<std::size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
        at += got;
    }
}

void restoreInPlace(int target, int backup, off_t oldSize) {
    copyWhole(backup, target);
    while (::ftruncate(target, oldSize) != 0 && errno == EINTR) {
    }
}

// From now on a signal that ends the run removes the file of this name.
void removeOnSignal(const std::string& path) {
    const std::size_t length = path.copy(pendingTemporary, PATH_MAX);
    pendingTemporary[length] = '\0';
    pending = kRemoveTemporary;
}

extern "C" void undoAndStop(int signal) {
    const int saved = errno;
    if (pending == kRemoveTemporary) ::unlink(pendingTemporary);
    if (pending == kRestoreInPlace) restoreInPlace(pendingTarget, pendingBackup, pendingOldSize);
    pending = kNothing;
    errno = saved;
    // The handler was reset on entry, and the signal is not blocked: it now ends the process.
    ::raise(signal);
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : text) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3ull;
    return hash;
}

std::string hexOf(std::uint64_t value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return text;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of every temporary name for a target: short, so that it fits beside any name the
// system allows, and particular to the target's name and to this machine.
std::string temporaryStem(const std::string& finalPath) {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return ".tolmex-" + hexOf(fnv1a(nameOf(finalPath)), 16) + "-" + hexOf(fnv1a(host), 8) + "-";
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string temporaryFileName(const std::string& targetPath, long pid) {
    return directoryOf(targetPath) + "/" + temporaryStem(targetPath) + std::to_string(pid) + ".tmp";
}

namespace {
// Removes the named temporary files that killed runs on the same target left here: those
// whose process is gone.
void removeStaleTemporaries(const std::string& directory, const std::string& stem) {
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() <= stem.size() + 4 || name.compare(0, stem.size(), stem) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0) {
            continue;
        }
        const std::string digits = name.substr(stem.size(), name.size() - stem.size() - 4);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::strtol(digits.c_str(), nullptr, 10);
        const bool gone = pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (gone) ::unlinkat(::dirfd(folder), name.c_str(), 0);
    }
    ::closedir(folder);
}

// The descriptor a name such as /dev/stdout or /proc/self/fd/3 stands for, if it is open.
int namedDescriptor(const std::string& path) {
    int fd = -1;
    if (path == "/dev/stdout") fd = 1;
    if (path == "/dev/stderr") fd = 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t length = std::strlen(prefix);
        if (path.compare(0, length, prefix) == 0 && path.size() > length &&
            path.find_first_not_of("0123456789", length) == std::string::npos && path.size() - length < 9) {
            fd = std::atoi(path.c_str() + length);
        }
    }
    if (fd < 0 || ::fcntl(fd, F_GETFD) == -1) return -1;
    return fd;
}

// Follows symbolic links so that the file a link points to is replaced, not the link. False
// for a loop.
bool followLinks(std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char to[PATH_MAX + 1];
        const ssize_t length = ::readlink(path.c_str(), to, PATH_MAX);
        if (length < 0) return true;
        const std::string next(to, static_cast<std::size_t>(length));
        path = next[0] == '/' ? next : directoryOf(path) + "/" + next;
    }
    return false;
}

// An unnamed file for the old content of an in-place target, in the system's temporary folder.
int openBackup() {
    const char* folder = std::getenv("TMPDIR");
    std::string directory = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = directory + "/.tolmex-backup-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

class DescriptorSink final : public ByteSink {
public:
    bool write(const char* bytes, std::size_t count) override {
        if (!writeAll(fd, bytes, count)) return false;
        written += static_cast<off_t>(count);
        return true;
    }
    int fd = -1;
    off_t written = 0;
};
}  // namespace

void prepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDWR) != fd) std::_Exit(1);
    }
    // Every signal whose default action ends the process.
    handleUnlessIgnored(undoAndStop, {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                                      SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGIO, SIGPWR, SIGSTKFLT});
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

struct TargetFile::State {
    enum class Mode { Temporary, InPlace, AsItStands };
    Mode mode = Mode::Temporary;
    DescriptorSink sink;
    std::string finalPath;
    std::string temporaryPath;  // where the new file is, or will be linked, by name
    bool unnamed = false;       // created without a name, linked at commit
    bool named = false;         // a file of that name stands in the directory
    bool existed = false;
    struct stat old {};
    int backup = -1;
    bool committed = false;

    bool openTemporary();
    bool openInPlace();
};

// O_TMPFILE needs /proc to give the file its name at commit.
bool TargetFile::State::openTemporary() {
    const std::string directory = directoryOf(finalPath);
    const std::string stem = temporaryStem(finalPath);
    removeStaleTemporaries(directory, stem);
    temporaryPath = temporaryFileName(finalPath, ::getpid());
    if (::access("/proc/self/fd", X_OK) == 0) {
        sink.fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (sink.fd >= 0) {
            unnamed = true;
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    sink.fd = ::open(temporaryPath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (sink.fd < 0) return false;
    named = true;
    removeOnSignal(temporaryPath);
    return true;
}

// The old content goes aside before the first byte is written, and comes back on any failure.
bool TargetFile::State::openInPlace() {
    sink.fd = ::open(finalPath.c_str(), O_RDWR | O_CLOEXEC);
    if (sink.fd < 0) return false;
    mode = Mode::InPlace;
    while (::flock(sink.fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    backup = openBackup();
    struct stat now {};
    if (backup < 0 || ::fstat(sink.fd, &now) != 0 || !copyWhole(sink.fd, backup)) return false;
    pendingTarget = sink.fd;
    pendingBackup = backup;
    pendingOldSize = now.st_size;
    pending = kRestoreInPlace;
    return true;
}

TargetFile::TargetFile() : state_(std::make_unique<State>()) {}

TargetFile::~TargetFile() {
    State& s = *state_;
    if (!s.committed) {
        if (s.mode == State::Mode::InPlace && pending == kRestoreInPlace) restoreInPlace(s.sink.fd, s.backup, pendingOldSize);
        if (s.named) ::unlink(s.temporaryPath.c_str());
    }
    pending = kNothing;
    if (s.sink.fd >= 0) ::close(s.sink.fd);
    if (s.backup >= 0) ::close(s.backup);
}

ByteSink& TargetFile::sink() { return state_->sink; }

bool TargetFile::open(const std::string& targetPath) {
    State& s = *state_;
    // An open descriptor is written as it stands: appending stays appending.
    if (const int fd = namedDescriptor(targetPath); fd >= 0) {
        s.mode = State::Mode::AsItStands;
        s.sink.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        return s.sink.fd >= 0;
    }
    struct stat info {};
    if (::stat(targetPath.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return false;
        if (!S_ISREG(info.st_mode)) {
            // Devices and FIFOs are opened by their own name.
            s.mode = State::Mode::AsItStands;
            s.finalPath = targetPath;
            s.sink.fd = ::open(targetPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            return s.sink.fd >= 0;
        }
        s.existed = true;
        s.old = info;
    } else if (errno != ENOENT) {
        return false;  // a link loop among them
    }
    s.finalPath = targetPath;
    if (!followLinks(s.finalPath)) return false;
    struct stat folder {};
    if (::stat(directoryOf(s.finalPath).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return false;
    // A target the user may not write stays refused: renaming over it would get round its mode.
    if (s.existed) {
        const int probe = ::open(s.finalPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) return false;
        ::close(probe);
    }
    if (s.openTemporary()) return true;
    // Only a directory that refuses new files makes an existing target be written in place.
    if (s.existed && (errno == EACCES || errno == EPERM)) return s.openInPlace();
    return false;
}

bool TargetFile::overwrites(const std::string& path) const {
    const State& s = *state_;
    if (s.mode != State::Mode::InPlace) return false;
    struct stat source {};
    return ::stat(path.c_str(), &source) == 0 && source.st_dev == s.old.st_dev && source.st_ino == s.old.st_ino;
}

bool TargetFile::commit() {
    State& s = *state_;
    if (s.mode == State::Mode::AsItStands) {
        s.committed = true;
        return true;
    }
    if (s.mode == State::Mode::InPlace) {
        if (::ftruncate(s.sink.fd, s.sink.written) != 0) return false;
        s.committed = true;
        pending = kNothing;
        return true;
    }
    // The owner and group stay where this user may keep them; where they cannot, no setuid or
    // setgid bit is carried over to a file of someone else's.
    mode_t mode = 0;
    if (s.existed) {
        mode = s.old.st_mode & 07777;
        const bool sameOwner = s.old.st_uid == ::geteuid() && s.old.st_gid == ::getegid();
        if (!sameOwner && ::fchown(s.sink.fd, s.old.st_uid, s.old.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(s.sink.fd, mode) != 0) return false;
    if (s.unnamed) {
        removeOnSignal(s.temporaryPath);
        const std::string self = "/proc/self/fd/" + std::to_string(s.sink.fd);
        ::unlink(s.temporaryPath.c_str());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, s.temporaryPath.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
        s.unnamed = false;
        s.named = true;
    }
    const int fd = s.sink.fd;
    s.sink.fd = -1;
    if (::close(fd) != 0) return false;
    if (::rename(s.temporaryPath.c_str(), s.finalPath.c_str()) != 0) return false;
    s.named = false;
    s.committed = true;
    pending = kNothing;
    return true;
}

}  // namespace tolmex
