/*
 * Wraps raw descriptor calls so that callers see only success or failure: short writes are
 * continued and EINTR starts the call again. The copy works at explicit offsets and leaves both
 * descriptors' file positions alone. Reopening turns an O_PATH descriptor into a usable one, and
 * locking polls against a steady-clock deadline.
 */
#include "platform/posix_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace tolmex {

bool writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, else the loop could spin without progress.
        if (done <= 0) return false;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

bool copyWhole(int from, off_t at, int to, off_t out) {
    // Static, so the 64 KiB stay off the stack; calls share it and must not overlap.
    static char chunk[65536];
    for (;;) {
        const ssize_t got = ::pread(from, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            // After 40000 of 65536 bytes, the next turn writes the remaining 25536 at out + 40000.
            const ssize_t put = ::pwrite(to, chunk + done, static_cast<std::size_t>(got - done), out + done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
        at += got;
        out += got;
    }
}

bool truncateTo(int fd, off_t size) {
    while (::ftruncate(fd, size) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    // With -1 left behind, a second call does nothing.
    fd = -1;
}

namespace {
int blockingAgain(int fd) {
    const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) closeIfOpen(fd);
    return fd;
}
}  // namespace

int reopen(int at, int folder, const std::string& name, int flags) {
    flags |= O_CLOEXEC | O_NONBLOCK;
    const std::string self = "/proc/self/fd/" + std::to_string(at);
    int fd = ::open(self.c_str(), flags);
    // Only ENOENT leads to the lookup by name; other errors go back to the caller.
    if (fd >= 0 || errno != ENOENT) return blockingAgain(fd);
    fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW);
    struct stat held {}, opened {};
    if (fd >= 0 && (::fstat(at, &held) != 0 || ::fstat(fd, &opened) != 0 || !sameInode(held, opened))) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    return blockingAgain(fd);
}

bool lockUntil(int fd, Deadline deadline, bool& unsupported) {
    unsupported = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            unsupported = true;
            return false;
        }
        // Checked after an attempt, so even a past deadline gets one try.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        const timespec pause{0, 20'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace tolmex
