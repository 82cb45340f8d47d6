#include "platform/target_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/in_place_backup_posix.hpp"
#include "platform/new_file_posix.hpp"
#include "platform/pending_removal_posix.hpp"
#include "platform/posix_files.hpp"
#include "platform/posix_signals.hpp"
#include "platform/private_folder_posix.hpp"
#include "platform/process_posix.hpp"
#include "platform/target_walk_posix.hpp"
#include "platform/write_behind_posix.hpp"

namespace tolmex {

namespace {
// Looks again at a name that led to another file once its lock was had (other runs putting
// their files in place); a name that keeps changing is refused.
constexpr int kMaxLooksAgain = 1000;

// The descriptor a name such as /dev/stdout or /proc/self/fd/3 stands for; -1 for other names.
int descriptorNamed(const std::string& path) {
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
    return fd;
}

// True when what stands at `name` in `folder` now is what `held` (or nothing, for -1) was.
bool stillThere(int folder, const std::string& name, int held) {
    struct stat now {}, was {};
    const bool exists = ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (held < 0) return !exists && errno == ENOENT;
    return exists && ::fstat(held, &was) == 0 && sameInode(now, was);
}

// A display file is not a program: never a setuid, setgid, sticky or execute bit.
constexpr mode_t kDisplayModeBits = 0666;
}  // namespace

bool namesOneFile(const std::string&) { return true; }

struct TargetFile::State {
    enum class Mode { Temporary, InPlace, AsItStands };
    Mode mode = Mode::Temporary;
    DescriptorSink sink;
    bool descriptorName = false;  // the target was named like /dev/fd/N
    int taken = -1;               // the descriptor it stood for, if that was open
    int folder = -1;              // the folder that holds the final name
    std::string name;             // the final name in it
    int privateFolder = -1;       // the runner's own folder: the lock, any backup
    TargetLock lock;
    int old = -1;                 // the existing target, open for writing
    bool oldReadable = false;     // opened for reading too
    struct stat oldInfo {};       // its mode, owner, device and inode, taken under the lock
    TargetIdentity identity;      // what a backup of it records
    std::string temporaryName;    // the new file's name in the folder, now or at commit
    bool unnamed = false;         // created without a name, linked at commit
    bool named = false;           // a file of that name stands in the folder
    bool refusedNewFiles = false; // the folder may not be written
    bool backupKept = false;      // in place: the old content is in the backup
    bool committed = false;
    int failedWith = 0;           // errno of a failed commit

    TargetProblem choose(const std::string& targetPath, Deadline deadline, WalkedTarget& walked);
    TargetProblem openExisting(const WalkedTarget& walked);
    TargetProblem openTemporary();
    TargetProblem openInPlace();
    TargetProblem commitTemporary();
    TargetProblem commitInPlace();
    void removeTemporary();
};

// Walks to the target and takes this user's lock on it; under the lock the name must still
// lead where the walk found it (other runs may have put their files in place meanwhile).
TargetProblem TargetFile::State::choose(const std::string& targetPath, Deadline deadline, WalkedTarget& walked) {
    for (int looks = 0;; ++looks) {
        const TargetProblem problem = walkTarget(targetPath, walked);
        if (problem != TargetProblem::None) return problem;
        folder = walked.folder;
        name = walked.name;
        // Devices and FIFOs are written as they stand, without turns.
        if (walked.entry >= 0 && !S_ISREG(walked.info.st_mode)) return TargetProblem::None;
        if (privateFolder < 0) privateFolder = openPrivateFolder();
        if (lock.take(privateFolder, folder, name, deadline) == TargetLock::Outcome::TimedOut) return TargetProblem::Locked;
        if (stillThere(folder, name, walked.entry)) return TargetProblem::None;
        lock.release();
        closeIfOpen(walked.entry);
        closeIfOpen(folder);
        if (std::chrono::steady_clock::now() >= deadline || looks >= kMaxLooksAgain) return TargetProblem::KeepsChanging;
    }
}

// The old target opened for writing, and first put back from what a killed run kept of it.
TargetProblem TargetFile::State::openExisting(const WalkedTarget& walked) {
    old = reopen(walked.entry, folder, name, O_RDWR);
    oldReadable = old >= 0;
    if (old < 0 && errno == EACCES) old = reopen(walked.entry, folder, name, O_WRONLY);
    if (old < 0) return TargetProblem::NotWritable;
    identity = identityOf(old, folder, name);
    if (privateFolder >= 0) {
        const Repair repair = repairFromBackup(privateFolder, old, identity);
        if (repair == Repair::Untrusted || repair == Repair::Failed) return TargetProblem::NoBackup;
    }
    return ::fstat(old, &oldInfo) == 0 ? TargetProblem::None : TargetProblem::NotWritable;
}

// The new file beside the target, private to its owner until it is whole, and given the old
// target's owner and group first: where they cannot be given, the file goes again.
TargetProblem TargetFile::State::openTemporary() {
    sink.mayWriteBehind = true;
    // O_TMPFILE needs /proc to give the file its name at commit.
    if (::access("/proc/self/fd", X_OK) == 0) {
        sink.fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        unnamed = sink.fd >= 0;
        if (sink.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            refusedNewFiles = errno == EACCES || errno == EPERM;
            return TargetProblem::NoNewFile;
        }
    }
    if (!unnamed) {
        // Only where named files are used can a killed run have left one here.
        const SignalsHeld held;
        sink.fd = claimSlot(folder, temporaryStem(name), temporaryName);
        refusedNewFiles = sink.fd < 0 && (errno == EACCES || errno == EPERM);
        if (sink.fd < 0) return TargetProblem::NoNewFile;
        named = true;
        removeOnSignal(Pending::File, folder, temporaryName);
    }
    struct stat made {};
    if (old >= 0 && (::fstat(sink.fd, &made) != 0 || made.st_uid != oldInfo.st_uid || made.st_gid != oldInfo.st_gid) &&
        ::fchown(sink.fd, oldInfo.st_uid, oldInfo.st_gid) != 0) {
        removeTemporary();
        return TargetProblem::OwnerNotKept;
    }
    return TargetProblem::None;
}

void TargetFile::State::removeTemporary() {
    const SignalsHeld held;
    if (named && ::unlinkat(folder, temporaryName.c_str(), 0) == 0) named = false;
    keepOnSignal(Pending::File);
    closeIfOpen(sink.fd);
    unnamed = false;
}

// Where no new file may stand beside the target, or none would keep its owner: the old content
// is kept in a backup in the private folder, and the new display file made whole elsewhere.
TargetProblem TargetFile::State::openInPlace() {
    // The old content must be readable to be kept, and only the lock keeps this user's other
    // runs out. A second name for the file would see its content change too.
    if (!oldReadable || privateFolder < 0 || !lock.held()) return TargetProblem::NoBackup;
    if (oldInfo.st_nlink > 1) return TargetProblem::HardLinked;
    mode = Mode::InPlace;
    if (!keepBackup(privateFolder, old, identity)) return TargetProblem::NoBackup;
    backupKept = true;
    sink.fd = openStaging(privateFolder);
    sink.mayWriteBehind = true;
    return sink.fd >= 0 ? TargetProblem::None : TargetProblem::NoNewFile;
}

// The new content, whole in the staging file, goes over the target with signals held back;
// on a failure the old content and mode come back. The backup goes last.
TargetProblem TargetFile::State::commitInPlace() {
    const mode_t was = oldInfo.st_mode & 07777;
    if ((was & ~kDisplayModeBits) != 0 && ::fchmod(old, was & kDisplayModeBits) != 0) return TargetProblem::WriteFailed;
    const SignalsHeld held;
    const bool copied = copyWhole(sink.fd, 0, old, 0) && truncateTo(old, sink.written);
    if (!copied) {
        failedWith = errno;
        if (repairFromBackup(privateFolder, old, identity) == Repair::Restored) backupKept = false;
        ::fchmod(old, was);
        return TargetProblem::WriteFailed;
    }
    removeBackup(privateFolder, identity);
    backupKept = false;
    committed = true;
    return TargetProblem::None;
}

// The new file gets its mode, then a name only for the rename: with signals held back from
// before the name is made until it is gone again, so no handler is needed for it.
TargetProblem TargetFile::State::commitTemporary() {
    mode_t mode = oldInfo.st_mode & kDisplayModeBits;
    if (old < 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(sink.fd, mode) != 0) return TargetProblem::WriteFailed;
    // Closing reports a late write error; a second descriptor keeps the file (and its slot's
    // lock) until it has its final name.
    const int keeper = ::fcntl(sink.fd, F_DUPFD_CLOEXEC, 0);
    const bool closed = keeper >= 0 && ::close(sink.fd) == 0;
    sink.fd = keeper;
    if (!closed) return TargetProblem::WriteFailed;
    const SignalsHeld held;
    const auto fail = [this](TargetProblem problem) {
        failedWith = errno;
        if (named && ::unlinkat(folder, temporaryName.c_str(), 0) == 0) named = false;
        keepOnSignal(Pending::File);
        return problem;
    };
    if (unnamed) {
        // A new target takes its name at once; an old one is replaced through a slot's name.
        if (old < 0 && linkAs(sink.fd, folder, name)) {
            committed = true;
            return TargetProblem::None;
        }
        if (!linkIntoSlot(sink.fd, folder, temporaryStem(name), temporaryName)) return TargetProblem::WriteFailed;
        unnamed = false;
        named = true;
    }
    // The name must still lead to the file whose mode and owner were taken.
    struct stat now {};
    if (old >= 0 && (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(now, oldInfo))) {
        return fail(TargetProblem::Changed);
    }
    if (::renameat(folder, temporaryName.c_str(), folder, name.c_str()) != 0) return fail(TargetProblem::WriteFailed);
    named = false;
    keepOnSignal(Pending::File);
    committed = true;
    return TargetProblem::None;
}

TargetFile::TargetFile() : state_(std::make_unique<State>()) {}

TargetFile::~TargetFile() {
    State& s = *state_;
    s.sink.finish();
    if (!s.committed && s.named) s.removeTemporary();
    if (s.backupKept) removeBackup(s.privateFolder, s.identity);
    s.lock.release();
    closeIfOpen(s.sink.fd);
    closeIfOpen(s.old);
    closeIfOpen(s.folder);
    closeIfOpen(s.taken);
    closeIfOpen(s.privateFolder);
}

ByteSink& TargetFile::sink() { return state_->sink; }

ExistingTarget TargetFile::existing(std::size_t count) const {
    const State& s = *state_;
    ExistingTarget existing;
    existing.exists = s.old >= 0;
    existing.readable = s.oldReadable;
    if (!s.oldReadable) return existing;
    existing.start.resize(count);
    ssize_t got = -1;
    while ((got = ::pread(s.old, existing.start.data(), count, 0)) < 0 && errno == EINTR) {
    }
    existing.readable = got >= 0;
    existing.start.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return existing;
}

void TargetFile::prepare(const std::string& targetPath) {
    State& s = *state_;
    const int named = descriptorNamed(targetPath);
    s.descriptorName = named >= 0;
    // A standard descriptor that was closed at the start names nothing, though it is now open
    // on the null device.
    if (s.descriptorName && !closedAtStart(named)) s.taken = ::fcntl(named, F_DUPFD_CLOEXEC, 3);
}

TargetProblem TargetFile::open(const std::string& targetPath, std::chrono::milliseconds lockWait) {
    State& s = *state_;
    // An open descriptor is written as it stands: appending stays appending. One that was
    // closed when taken names no target, whatever the name has come to mean since.
    if (s.descriptorName || descriptorNamed(targetPath) >= 0) {
        s.mode = State::Mode::AsItStands;
        std::swap(s.sink.fd, s.taken);
        return s.sink.fd >= 0 ? TargetProblem::None : TargetProblem::ClosedDescriptor;
    }
    WalkedTarget walked;
    TargetProblem problem = s.choose(targetPath, std::chrono::steady_clock::now() + lockWait, walked);
    if (problem == TargetProblem::None && walked.entry >= 0) {
        if (S_ISREG(walked.info.st_mode)) {
            problem = s.openExisting(walked);
        } else {
            // Opened without waiting for a reader: a FIFO that has none is refused.
            s.mode = State::Mode::AsItStands;
            s.sink.fd = reopen(walked.entry, s.folder, s.name, O_WRONLY | O_TRUNC);
            if (s.sink.fd < 0) problem = TargetProblem::NotWritable;
            closeIfOpen(walked.entry);
            return problem;
        }
    }
    closeIfOpen(walked.entry);
    if (problem != TargetProblem::None) return problem;
    problem = s.openTemporary();
    // Where the folder refuses new files, or a new file would not keep the old owner, an
    // existing target is written in place.
    if (s.old >= 0 && (problem == TargetProblem::OwnerNotKept || (problem == TargetProblem::NoNewFile && s.refusedNewFiles))) {
        const TargetProblem inPlace = s.openInPlace();
        return inPlace == TargetProblem::None ? inPlace : problem == TargetProblem::OwnerNotKept ? problem : inPlace;
    }
    return problem;
}

TargetProblem TargetFile::commit() {
    State& s = *state_;
    if (!s.sink.finish()) return TargetProblem::WriteFailed;
    if (s.mode == State::Mode::AsItStands) {
        s.committed = true;
        return TargetProblem::None;
    }
    const TargetProblem problem = s.mode == State::Mode::InPlace ? s.commitInPlace() : s.commitTemporary();
    if (problem == TargetProblem::WriteFailed && s.failedWith == 0) s.failedWith = errno;
    // The next run on the target may go on now.
    if (problem == TargetProblem::None) s.lock.release();
    return problem;
}

int TargetFile::writeError() const { return state_->sink.error != 0 ? state_->sink.error : state_->failedWith; }

}  // namespace tolmex
