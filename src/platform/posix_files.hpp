#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace tolmex {

// The small file operations the target's parts share, each retried after an interruption.

bool writeAll(int fd, const char* bytes, std::size_t count);
// Copies `from`, from offset `at` to its end, over `to` from offset `out`.
bool copyWhole(int from, off_t at, int to, off_t out);
bool truncateTo(int fd, off_t size);
inline bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
void closeIfOpen(int& fd);

// Opens the file that the O_PATH descriptor `at` holds, with `flags`, without a new lookup of
// its name: through /proc where it is mounted, else by name with the inode checked after.
// Never blocks in the open (a FIFO without a reader fails); the descriptor blocks after.
int reopen(int at, int folder, const std::string& name, int flags);

using Deadline = std::chrono::steady_clock::time_point;

// Waits for an exclusive lock on `fd` until `deadline`; false when it stays taken.
// `unsupported` tells a file system without locks.
bool lockUntil(int fd, Deadline deadline, bool& unsupported);

}  // namespace tolmex
