#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "textio/byte_stream.hpp"

namespace tolmex {

// True when both names lead to one file.
bool sameFile(const std::string& a, const std::string& b);

// The name a run's temporary file takes beside `targetPath` where no unnamed file can be had.
// `number` is one of a few slots where a later run removes the file once no run holds its lock
// (POSIX), or the run's process id, removed once that process is gone (Windows).
std::string temporaryFileName(const std::string& targetPath, long number);

// The name of the file that keeps an in-place target's old content: in `temporaryFolder`,
// particular to the user and to the target's device and inode.
std::string backupFileName(const std::string& temporaryFolder, unsigned long user, unsigned long long device,
                           unsigned long long inode);

// How long a run waits for another run's lock on the same target.
inline constexpr std::chrono::milliseconds kTargetLockWait{60000};

// Why the target could not be had or put in place: a cause for tests and debugging; the user
// is told only which of the two it was.
enum class TargetProblem {
    None,
    // The target cannot be had ("Can't open target file"):
    ClosedDescriptor,  // /dev/fd/N of a descriptor that was closed
    MissingFolder,     // no folder of that name, or a name ending in a slash
    Directory,
    LinkLoop,          // more than 40 links, or one that cannot be read
    LinkRefused,       // another user's link in a sticky, world-writable folder
    NotWritable,       // the target may not be written (read-only)
    Locked,            // another run's lock held longer than the wait
    KeepsChanging,     // the name led to another file each time its lock was had
    NoNewFile,         // no temporary file in the folder (nor a staging file in place)
    NoBackup,          // in place, the old content cannot be kept
    Changed,           // at the end the name led to another file than the one looked at
    // It cannot be written ("Can't write target file"):
    WriteFailed,       // the mode, a write, the close or the rename failed
};

// What an existing target held before the run: for a regular file only.
struct ExistingTarget {
    bool exists = false;
    bool readable = false;
    std::string start;  // its first bytes
};

// The target as it is being written. The target's folder is held open and every later look,
// link and rename is made relative to it; a symbolic link is followed one hop at a time, and not
// at all where it stands in a sticky, world-writable folder and belongs to neither the runner
// nor the folder's owner. Normally the new display file is an owner-only temporary file in the
// target's folder (unnamed where the file system allows), given the old target's mode and owner
// and renamed over it only once everything is written, and only if the name still leads to the
// file whose mode and owner were taken. A device, a FIFO or an open descriptor (/dev/stdout,
// /dev/fd/N) is written as it stands. Where the folder refuses new files, an existing target is
// written in place: the new file is made whole elsewhere first, the old content is kept in a
// named backup that a later run puts back should this one be killed while copying.
class TargetFile {
public:
    TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    ~TargetFile();  // without a commit: the temporary file and any backup go, the target stays

    // Takes the descriptor that a name such as /dev/stdout or /dev/fd/3 stands for, if it is
    // open now: called before any other file is opened, so the name cannot come to mean one of
    // the run's own descriptors.
    void takeDescriptor(const std::string& targetPath);
    // Has the target, or says why it cannot.
    TargetProblem open(const std::string& targetPath, std::chrono::milliseconds lockWait = kTargetLockWait);
    // The regular file that the run replaces, if there is one, and its first `count` bytes.
    ExistingTarget existing(std::size_t count) const;
    ByteSink& sink();
    // Puts the new file in place.
    TargetProblem commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tolmex
