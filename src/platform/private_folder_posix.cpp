#include "platform/private_folder_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

std::string lockFileName(unsigned long long device, unsigned long long inode, const std::string& name) {
    return "lock-" + hexOf(device, 16) + "-" + hexOf(inode, 16) + "-" + hexOf(fnv1a(name), 16);
}

TargetLock::Outcome TargetLock::take(int privateFolder, int folder, const std::string& name, Deadline deadline) {
    release();
    struct stat held {};
    if (privateFolder < 0 || ::fstat(folder, &held) != 0) return Outcome::NoFolder;
    const std::string lockName = lockFileName(held.st_dev, held.st_ino, name);
    for (;;) {
        int fd = ::openat(privateFolder, lockName.c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) return Outcome::NoFolder;
        bool unsupported = false;
        if (!lockUntil(fd, deadline, unsupported)) {
            ::close(fd);
            return unsupported ? Outcome::NoFolder : Outcome::TimedOut;
        }
        // The run that held it may have removed it on letting go: then a new one is made.
        struct stat locked {}, atName {};
        if (::fstat(fd, &locked) == 0 && ::fstatat(privateFolder, lockName.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameInode(locked, atName)) {
            privateFolder_ = privateFolder;
            name_ = lockName;
            fd_ = fd;
            return Outcome::Held;
        }
        ::close(fd);
    }
}

void TargetLock::release() {
    if (fd_ < 0) return;
    ::unlinkat(privateFolder_, name_.c_str(), 0);
    closeIfOpen(fd_);
}

}  // namespace tolmex
