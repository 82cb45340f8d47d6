#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "textio/byte_stream.hpp"

namespace tolmex {

// True when `path` names one file as it stands: on DOS and Windows a name with * or ? is a
// pattern that the system's own calls would match against many.
bool namesOneFile(const std::string& path);

// The name a run's temporary file takes beside `targetPath` where no unnamed file can be had.
// `number` is one of a few slots where a later run removes the file once no run holds its lock
// (POSIX), or the run's process id, removed once that process is gone (Windows).
std::string temporaryFileName(const std::string& targetPath, long number);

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
    LinkRefused,       // another user's link in a folder that others may write
    NotWritable,       // the target may not be written (read-only), or a FIFO without a reader
    Locked,            // this user's other run held the target's lock longer than the wait
    OwnerNotKept,      // a new file could not be given the old target's owner and group
    HardLinked,        // in place, the target has other names that would change with it
    Wildcard,          // a DOS or Windows name with * or ?
    KeepsChanging,     // the name led to another file each time its lock was had
    NoNewFile,         // no temporary file in the folder (nor a staging file in place)
    NoBackup,          // in place, the old content cannot be kept
    Changed,           // at the end the name led to another file than the one looked at
    InUse,             // another program held the target open longer than the wait (Windows)
    // It cannot be written ("Can't write target file"):
    WriteFailed,       // the mode, a write, the close or the rename failed
};

// What an existing target held before the run: for a regular file only.
struct ExistingTarget {
    bool exists = false;
    bool readable = false;
    std::string start;  // its first bytes
};

// The target as it is being written. Its name is walked one part at a time, each relative to
// the folder before it, and the folder that holds it is held open for every later look, link
// and rename; a symbolic link is followed only where the runner or the folder's owner made it,
// or where no one else may write the folder. Normally the new display file is an owner-only
// temporary file in the target's folder (unnamed where the file system allows), given the old
// target's owner and group at once and its mode (never an execute or set-id bit) at the end,
// and renamed over it only once everything is written, and only if the name still leads to the
// file looked at. A device, a FIFO or an open descriptor (/dev/stdout, /dev/fd/N) is written as
// it stands. Where the folder refuses new files, or a new file would not keep the old owner, an
// existing target is written in place: the new file is made whole elsewhere first, the old
// content is kept in a backup in the runner's own folder that any later run on the target puts
// back should this one be killed while copying.
class TargetFile {
public:
    TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    ~TargetFile();  // without a commit: the temporary file and any backup go, the target stays

    // What is settled for the target before any other file is opened: on POSIX the descriptor
    // that a name such as /dev/stdout or /dev/fd/3 stands for, taken while it still means the
    // caller's; on DOS a replacement that a stopped run left half done, finished.
    void prepare(const std::string& targetPath);
    // Has the target, or says why it cannot.
    TargetProblem open(const std::string& targetPath, std::chrono::milliseconds lockWait = kTargetLockWait);
    // The regular file that the run replaces, if there is one, and its first `count` bytes.
    ExistingTarget existing(std::size_t count) const;
    ByteSink& sink();
    // Puts the new file in place.
    TargetProblem commit();
    // The system's error number for the write that failed, where the system gave one; else 0.
    int writeError() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tolmex
