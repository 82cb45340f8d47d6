#include "platform/new_file_posix.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/posix_files.hpp"
#include "platform/target_file.hpp"
#include "platform/temporary_names.hpp"

namespace tolmex {

namespace {
// The names a run's named temporary file can take: a live run holds its file's lock until the
// file is renamed or removed, so a file of one of these names whose lock can be had was left by
// a killed run. Only these names are looked at: the folder is never read.
constexpr int kTemporarySlots = 16;

std::string slotName(const std::string& stem, int slot) { return stem + std::to_string(slot) + ".tmp"; }

// Removes the file named `name` in `folder` if a killed run left it: this user's own regular
// file, whose lock no run holds, still at that name once the lock is had.
void removeIfLeftOver(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {}, atName {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(info, atName)) {
        ::unlinkat(folder, name.c_str(), 0);
    }
    ::close(fd);
}

}  // namespace

// Short, so that it fits beside any name the system allows, and particular to the target's
// name and to this machine.
std::string temporaryStem(const std::string& name) {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return ".tolmex-" + hexOf(fnv1a(name), 16) + "-" + hexOf(fnv1a(host), 8) + "-";
}

std::string temporaryFileName(const std::string& targetPath, long number) {
    const std::size_t slash = targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : targetPath.substr(0, slash);
    const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    return folder + "/" + slotName(temporaryStem(name), static_cast<int>(number));
}

int claimSlot(int folder, const std::string& stem, std::string& name) {
    int fd = -1;
    for (int slot = 0; slot < kTemporarySlots; ++slot) {
        const std::string candidate = slotName(stem, slot);
        if (fd >= 0) {
            removeIfLeftOver(folder, candidate);
            continue;
        }
        for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
            fd = ::openat(folder, candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno != EEXIST) return -1;
                removeIfLeftOver(folder, candidate);
                continue;
            }
            // Between the creation and the lock another run may have taken this file for a
            // leftover and removed it: then the name is tried again. A run that looks at it
            // holds its lock for a moment only; one stopped meanwhile keeps it, and the next
            // slot is tried. Where the file system has no locks, the file stays unlocked.
            struct stat info {}, atName {};
            bool unsupported = false;
            const bool locked = lockUntil(fd, std::chrono::steady_clock::now() + std::chrono::seconds(1), unsupported);
            const bool kept = (locked || unsupported) && ::fstat(fd, &info) == 0 &&
                              ::fstatat(folder, candidate.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
                              sameInode(info, atName);
            if (!kept) closeIfOpen(fd);
        }
        if (fd >= 0) name = candidate;
    }
    return fd;
}

bool linkIntoSlot(int fd, int folder, const std::string& stem, std::string& name) {
    ::flock(fd, LOCK_EX | LOCK_NB);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int slot = 0; slot < kTemporarySlots; ++slot) {
        const std::string candidate = slotName(stem, slot);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (::linkat(AT_FDCWD, self.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name = candidate;
                return true;
            }
            if (errno != EEXIST) return false;
            removeIfLeftOver(folder, candidate);
        }
    }
    return false;
}

bool linkAs(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace tolmex
