#include "platform/private_folder_posix.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/pending_removal_posix.hpp"
#include "platform/posix_signals.hpp"
#include "platform/temporary_names.hpp"

namespace tolmex {

std::string privateFolderName() { return "tolmex-" + std::to_string(::geteuid()); }

int openPrivateFolder() {
    const char* temporary = std::getenv("TMPDIR");
    const int base = ::open(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return -1;
    const std::string name = privateFolderName();
    ::mkdirat(base, name.c_str(), 0700);
    int fd = ::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(base);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())) closeIfOpen(fd);
    // The runner's own folder opened to others is closed again: backups hold old content.
    if (fd >= 0 && (info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) closeIfOpen(fd);
    return fd;
}

int openStaging(int privateFolder) {
    const int fd = ::openat(privateFolder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // Without unnamed files: a name of its own that is gone again before any signal is taken.
    const std::string name = "staging-" + std::to_string(::getpid());
    const SignalsHeld held;
    ::unlinkat(privateFolder, name.c_str(), 0);
    const int named = ::openat(privateFolder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (named >= 0) ::unlinkat(privateFolder, name.c_str(), 0);
    return named;
}

std::string lockFileName(unsigned long long device, unsigned long long inode, const std::string& name) {
    return "lock-" + hexOf(device, 16) + "-" + hexOf(inode, 16) + "-" + hexOf(fnv1a(name), 16);
}

namespace {
// True when `fd` is still the file of that name: the run that held it may have removed it on
// letting go, and then a new one is made.
bool stillNamed(int folder, const std::string& name, int fd) {
    struct stat locked {}, atName {};
    return ::fstat(fd, &locked) == 0 && ::fstatat(folder, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameInode(locked, atName);
}
}  // namespace

// The lock file is removed on a signal only while this run holds it; a run that waits for it
// leaves it to the run that holds it.
TargetLock::Outcome TargetLock::take(int privateFolder, int folder, const std::string& name, Deadline deadline) {
    release();
    struct stat held {};
    if (privateFolder < 0 || ::fstat(folder, &held) != 0) return Outcome::NoFolder;
    const std::string lockName = lockFileName(held.st_dev, held.st_ino, name);
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (;;) {
        int fd = -1;
        {
            const SignalsHeld signalsHeld;
            fd = ::openat(privateFolder, lockName.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(privateFolder, lockName, fd)) {
                hold(privateFolder, lockName, fd);
                return Outcome::Held;
            }
        }
        if (fd < 0 && errno != EEXIST) return Outcome::NoFolder;
        if (fd < 0) fd = ::openat(privateFolder, lockName.c_str(), kFlags);
        if (fd < 0) {
            if (errno == ENOENT) continue;  // let go and removed meanwhile
            return Outcome::NoFolder;
        }
        bool unsupported = false;
        if (!lockUntil(fd, deadline, unsupported)) {
            ::close(fd);
            return unsupported ? Outcome::NoFolder : Outcome::TimedOut;
        }
        const SignalsHeld signalsHeld;
        if (stillNamed(privateFolder, lockName, fd)) {
            hold(privateFolder, lockName, fd);
            return Outcome::Held;
        }
        ::close(fd);
    }
}

void TargetLock::hold(int privateFolder, const std::string& name, int fd) {
    privateFolder_ = privateFolder;
    name_ = name;
    fd_ = fd;
    removeOnSignal(Pending::Lock, privateFolder, name);
}

void TargetLock::release() {
    if (fd_ < 0) return;
    const SignalsHeld signalsHeld;
    ::unlinkat(privateFolder_, name_.c_str(), 0);
    keepOnSignal(Pending::Lock);
    closeIfOpen(fd_);
}

}  // namespace tolmex
