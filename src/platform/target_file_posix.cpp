#include "platform/target_file.hpp"
#include "platform/process.hpp"
#include "platform/temporary_names.hpp"

#include "platform/posix_signals.hpp"
#include "textio/control_bytes.hpp"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace tolmex {

namespace {
constexpr int kMaxLinkHops = 40;
// Looks again at a name that led to another file once its lock was had (other runs putting
// their files in place); a name that keeps changing is refused.
constexpr int kMaxLooksAgain = 1000;
constexpr std::string_view kBackupMark = "tolmex backup\n";

// What a signal handler must undo: a named file to remove, relative to a folder's descriptor.
// Kept where the handler can reach it without allocating.
volatile std::sig_atomic_t pending = 0;
int pendingFolder = AT_FDCWD;
char pendingName[PATH_MAX + 1];

extern "C" void undoAndStop(int signal);

// The handlers are installed when there is first something to undo: a run that writes an
// unnamed file leaves nothing behind whatever ends it, and needs none.
void removeOnSignal(int folder, const std::string& name) {
    static bool installed = false;
    if (!installed) {
        handleUnlessIgnored(undoAndStop, endingSignals());
        installed = true;
    }
    pending = 0;
    pendingFolder = folder;
    const std::size_t length = name.copy(pendingName, PATH_MAX);
    pendingName[length] = '\0';
    pending = 1;
}

extern "C" void undoAndStop(int signal) {
    const int saved = errno;
    if (pending != 0) ::unlinkat(pendingFolder, pendingName, 0);
    pending = 0;
    errno = saved;
    // The handler was reset on entry, and the signal is not blocked: it now ends the process.
    ::raise(signal);
}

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

// Copies `from`, from offset `at` to its end, over `to` from offset `out`.
bool copyWhole(int from, off_t at, int to, off_t out) {
    static char chunk[65536];
    for (;;) {
        const ssize_t got = ::pread(from, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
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
std::string temporaryStem(const std::string& name) {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return ".tolmex-" + hexOf(fnv1a(name), 16) + "-" + hexOf(fnv1a(host), 8) + "-";
}

// The names a run's named temporary file can take: a live run holds its file's lock until the
// file is renamed or removed, so a file of one of these names whose lock can be had was left by
// a killed run. Only these names are looked at: the folder is never read.
constexpr int kTemporarySlots = 16;

std::string slotName(const std::string& stem, int slot) { return stem + std::to_string(slot) + ".tmp"; }

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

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

// Opens the file that the O_PATH descriptor `at` holds, with `flags`, without a new lookup of
// its name: through /proc where it is mounted, else by name with the inode checked after.
int reopen(int at, int folder, const std::string& name, int flags) {
    const std::string self = "/proc/self/fd/" + std::to_string(at);
    int fd = ::open(self.c_str(), flags | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    struct stat held {}, opened {};
    if (fd >= 0 && (::fstat(at, &held) != 0 || ::fstat(fd, &opened) != 0 || !sameInode(held, opened))) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}

// The kernel's rule for links in shared folders (fs.protected_symlinks), applied whatever the
// system's setting: a link in a sticky, world-writable folder is followed only when it belongs
// to the runner or to the folder's owner.
bool mayFollow(int folder, const struct stat& link) {
    struct stat info {};
    if (::fstat(folder, &info) != 0) return false;
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
}

using Deadline = std::chrono::steady_clock::time_point;

// Waits for an exclusive lock on `fd` until `deadline`; false when it stays taken.
bool lockUntil(int fd, Deadline deadline, bool& unsupported) {
    unsupported = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            unsupported = true;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        const timespec pause{0, 20'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// An unnamed file in the system's temporary folder, where an in-place target's new content is
// made whole before the target is touched.
int openStaging() {
    const std::string directory = temporaryFolder();
    int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = directory + "/.tolmex-staging-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

// Writes the target's blocks. Into a regular file, once it has grown past a few blocks, they
// are written on a thread of their own: the next block is converted while the last is copied
// into the page cache. A pipe or a device is written by the run's own thread, as it stands.
class DescriptorSink final : public ByteSink {
public:
    ~DescriptorSink() override { finish(); }
    bool write(const char* bytes, std::size_t count) override;
    // Waits until every block is written; false if any write failed.
    bool finish();
    int fd = -1;
    off_t written = 0;
    bool mayWriteBehind = false;  // a regular file: the blocks may be written on a thread

private:
    // Small targets, a sysop's usual bulletins, never pay for a thread.
    static constexpr int kBlocksBeforeThread = 4;
    bool writeHere(const char* bytes, std::size_t count);
    bool startThread(std::size_t blockSize);
    void writeBlocks();

    int blocks_ = 0;
    std::thread thread_;
    std::size_t room_ = 0;  // of each of the two blocks
    std::unique_ptr<char[]> handed_;   // a block handed over, not yet taken by the thread
    std::unique_ptr<char[]> writing_;  // the block the thread writes
    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    std::size_t handedSize_ = 0;
    bool hasHanded_ = false;
    bool busy_ = false;  // the thread is writing
    bool done_ = false;
    bool failed_ = false;
};

bool DescriptorSink::writeHere(const char* bytes, std::size_t count) {
    if (!writeAll(fd, bytes, count)) return false;
    written += static_cast<off_t>(count);
    return true;
}

// Without memory for the blocks or a thread to be had, the blocks are written here. The
// thread takes no signal: each goes to the run's own thread, whose handlers and held masks
// decide what it does.
bool DescriptorSink::startThread(std::size_t blockSize) {
    mayWriteBehind = false;
    handed_.reset(new (std::nothrow) char[blockSize]);
    writing_.reset(new (std::nothrow) char[blockSize]);
    if (!handed_ || !writing_) return false;
    room_ = blockSize;
    const SignalsHeld held;
    try {
        thread_ = std::thread(&DescriptorSink::writeBlocks, this);
        mayWriteBehind = true;
    } catch (const std::system_error&) {
    }
    return mayWriteBehind;
}

bool DescriptorSink::write(const char* bytes, std::size_t count) {
    if (!mayWriteBehind || (!thread_.joinable() && (++blocks_ <= kBlocksBeforeThread || !startThread(count)))) {
        return writeHere(bytes, count);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A block larger than the room waits until the thread has written the rest, and goes here.
    const bool fits = count <= room_;
    changed_.wait(lock, [this, fits] { return !hasHanded_ && (fits || !busy_); });
    // The first failed write ends the run: the blocks after it are not taken.
    if (failed_) return false;
    if (!fits) return writeHere(bytes, count);
    copyExactly(handed_.get(), bytes, count);
    handedSize_ = count;
    hasHanded_ = true;
    changed_.notify_all();
    return true;
}

void DescriptorSink::writeBlocks() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return hasHanded_ || done_; });
        if (!hasHanded_) return;
        std::swap(handed_, writing_);
        const std::size_t size = handedSize_;
        hasHanded_ = false;
        busy_ = true;
        const bool skip = failed_;
        changed_.notify_all();
        lock.unlock();
        const bool ok = !skip && writeAll(fd, writing_.get(), size);
        lock.lock();
        busy_ = false;
        if (ok) written += static_cast<off_t>(size);
        failed_ = failed_ || !ok;
        changed_.notify_all();
    }
}

bool DescriptorSink::finish() {
    if (thread_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    return !failed_;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && sameInode(first, second);
}

std::string temporaryFileName(const std::string& targetPath, long number) {
    return directoryOf(targetPath) + "/" + slotName(temporaryStem(nameOf(targetPath)), static_cast<int>(number));
}

std::string backupFileName(const std::string& temporaryFolder, unsigned long user, unsigned long long device,
                           unsigned long long inode) {
    return temporaryFolder + "/tolmex-backup-" + std::to_string(user) + "-" + hexOf(device, 16) + "-" + hexOf(inode, 16);
}

namespace {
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

// Creates a named temporary file in the first free slot and locks it; what killed runs left in
// any slot is removed on the way.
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
            // leftover and removed it: then the name is tried again.
            // A run that looks at it holds its lock for a moment only; one stopped meanwhile
            // keeps it, and the next slot is tried. Where the file system has no locks, the
            // file stays unlocked.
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

// Gives the unnamed file `fd` the first free slot's name; it is locked first, so it is never
// taken for a leftover.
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

// The first line of a backup: the target's device and inode, its old size, the run's process
// and, on a line of its own, the target's name as given.
std::string backupHeader(const struct stat& target, const std::string& path) {
    return std::string(kBackupMark) + std::to_string(target.st_dev) + " " + std::to_string(target.st_ino) + " " +
           std::to_string(target.st_size) + " " + std::to_string(::getpid()) + "\n" + path + "\n";
}

// Where a backup's old content starts, and the old size, if its header is for this device
// and inode; -1 otherwise.
off_t contentStart(std::string_view head, const struct stat& target, long long& size) {
    if (head.substr(0, kBackupMark.size()) != kBackupMark) return -1;
    const std::size_t numbersEnd = head.find('\n', kBackupMark.size());
    const std::size_t nameEnd = numbersEnd == std::string_view::npos ? numbersEnd : head.find('\n', numbersEnd + 1);
    if (nameEnd == std::string_view::npos) return -1;
    const std::string numbers(head.substr(kBackupMark.size(), numbersEnd - kBackupMark.size()));
    unsigned long long device = 0, inode = 0;
    long pid = 0;
    char end = 0;
    if (std::sscanf(numbers.c_str(), "%llu %llu %lld %ld%c", &device, &inode, &size, &pid, &end) != 4) return -1;
    if (device != target.st_dev || inode != target.st_ino || size < 0) return -1;
    return static_cast<off_t>(nameEnd + 1);
}

// Puts back what a killed run kept of `target` in the backup `name`, then removes the backup.
// Only a backup of this user's own, owner-only, for this very device and inode, is trusted; one
// of this user's for another file (its inode since reused) is stale and goes too.
void restoreFromBackup(const std::string& name, int target, const struct stat& targetInfo) {
    const int backup = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (backup < 0) return;
    struct stat info {};
    char head[PATH_MAX + 128];
    const ssize_t got = ::fstat(backup, &info) == 0 ? ::pread(backup, head, sizeof head, 0) : -1;
    long long size = -1;
    const bool ours = got >= 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
    const off_t at = ours ? contentStart(std::string_view(head, static_cast<std::size_t>(got)), targetInfo, size) : -1;
    if (at >= 0) {
        SignalsHeld held;
        if (copyWhole(backup, at, target, 0) && truncateTo(target, static_cast<off_t>(size))) ::unlink(name.c_str());
    } else if (ours) {
        ::unlink(name.c_str());
    }
    ::close(backup);
}
}  // namespace

std::size_t largestStreamBuffer() { return static_cast<std::size_t>(-1); }  // no limit

// Here rather than in a file of its own: the standard descriptors made sure of, and what a
// TargetFile's writes meet (a reader gone, a size limit) made a failed write, not a silent end.
void prepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDWR) != fd) std::_Exit(1);
    }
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
    bool descriptorName = false;  // the target was named like /dev/fd/N
    int taken = -1;             // the descriptor it stood for, if that was open
    int folder = -1;            // the folder that holds the final name
    std::string name;           // the final name in it
    int old = -1;               // the existing target, open for writing and locked
    bool oldReadable = false;   // opened for reading too
    bool locked = false;        // its lock is held (false where the file system has none)
    struct stat oldInfo {};     // its mode, owner, device and inode, taken under the lock
    std::string temporaryName;  // the new file's name in the folder, now or at commit
    int lockKeeper = -1;        // at commit: holds the new file's lock until the rename
    bool unnamed = false;       // created without a name, linked at commit
    bool named = false;         // a file of that name stands in the folder
    std::string backupPath;     // in place: the old content, named
    bool committed = false;

    bool resolve(const std::string& targetPath, int& held, Deadline deadline);
    bool openTemporary();
    bool openInPlace(const std::string& targetPath);
    TargetProblem commitInPlace();
    TargetProblem problem = TargetProblem::None;  // why the target could not be had
    bool refuse(TargetProblem why) {
        problem = why;
        return false;
    }
};

// Walks from the folder's descriptor to the file the name leads to, one link at a time, and
// takes the existing target's lock. On success `held` is an O_PATH descriptor of the final
// entry, or -1 when no file of that name exists.
bool TargetFile::State::resolve(const std::string& targetPath, int& held, Deadline deadline) {
    folder = ::open(directoryOf(targetPath).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    name = nameOf(targetPath);
    int looksAgain = 0;
    for (int hop = 0; folder >= 0 && !name.empty() && hop < kMaxLinkHops; ++hop) {
        held = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (held < 0) return errno == ENOENT || refuse(errno == ELOOP ? TargetProblem::LinkLoop : TargetProblem::MissingFolder);
        struct stat info {};
        if (::fstat(held, &info) != 0 || S_ISDIR(info.st_mode)) return refuse(TargetProblem::Directory);
        if (!S_ISLNK(info.st_mode)) {
            if (!S_ISREG(info.st_mode)) return true;
            old = reopen(held, folder, name, O_RDWR);
            oldReadable = old >= 0;
            if (old < 0 && errno == EACCES) old = reopen(held, folder, name, O_WRONLY);
            bool unsupported = false;
            if (old < 0) return refuse(TargetProblem::NotWritable);
            locked = lockUntil(old, deadline, unsupported);
            if (!locked && !unsupported) return refuse(TargetProblem::Locked);
            // Another run may have put its file in place while this one waited: look again.
            struct stat now {}, atName {};
            if (::fstat(old, &now) != 0) return refuse(TargetProblem::NotWritable);
            if (::fstatat(folder, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(now, atName)) {
                oldInfo = now;
                return true;
            }
            closeIfOpen(old);
            closeIfOpen(held);
            --hop;  // not a link: the same name once more, until the deadline
            if (std::chrono::steady_clock::now() >= deadline || ++looksAgain > kMaxLooksAgain) {
                return refuse(TargetProblem::KeepsChanging);
            }
            continue;
        }
        if (!mayFollow(folder, info)) return refuse(TargetProblem::LinkRefused);
        char to[PATH_MAX + 1];
        const ssize_t length = ::readlinkat(held, "", to, PATH_MAX);
        closeIfOpen(held);
        if (length <= 0) return refuse(TargetProblem::LinkLoop);
        const std::string next(to, static_cast<std::size_t>(length));
        const int nextFolder = ::openat(folder, directoryOf(next).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = nextFolder;
        name = nameOf(next);
    }
    // A missing folder, a name ending in a slash, or a loop.
    return refuse(folder < 0 || name.empty() ? TargetProblem::MissingFolder : TargetProblem::LinkLoop);
}

// O_TMPFILE needs /proc to give the file its name at commit.
bool TargetFile::State::openTemporary() {
    if (::access("/proc/self/fd", X_OK) == 0) {
        sink.fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (sink.fd >= 0) {
            unnamed = true;
            sink.mayWriteBehind = true;
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return refuse(TargetProblem::NoNewFile);
    }
    // Only where named files are used can a killed run have left one here.
    sink.fd = claimSlot(folder, temporaryStem(name), temporaryName);
    if (sink.fd < 0) return refuse(TargetProblem::NoNewFile);
    sink.mayWriteBehind = true;
    named = true;
    removeOnSignal(folder, temporaryName);
    return true;
}

// Under the target's lock: first what a killed run left is put back, then the old content is
// kept in a named backup, and the new display file is made whole in a staging file.
bool TargetFile::State::openInPlace(const std::string& targetPath) {
    // The old content must be readable to be kept, and only a lock keeps other runs out.
    if (!oldReadable || !locked) return refuse(TargetProblem::NoBackup);
    mode = Mode::InPlace;
    const std::string path = backupFileName(temporaryFolder(), ::geteuid(), oldInfo.st_dev, oldInfo.st_ino);
    restoreFromBackup(path, old, oldInfo);
    if (::fstat(old, &oldInfo) != 0) return refuse(TargetProblem::NoBackup);
    // The backup is written under a name of its own and takes its real name only when whole,
    // so a backup that exists is complete; what a killed run left half-written goes first.
    const std::string part = path + ".part";
    ::unlink(part.c_str());
    const int backup = ::open(part.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (backup < 0) return refuse(TargetProblem::NoBackup);
    removeOnSignal(AT_FDCWD, part);
    const std::string header = backupHeader(oldInfo, targetPath);
    const bool kept = writeAll(backup, header.data(), header.size()) &&
                      copyWhole(old, 0, backup, static_cast<off_t>(header.size()));
    if (::close(backup) != 0 || !kept || ::rename(part.c_str(), path.c_str()) != 0) {
        ::unlink(part.c_str());
        return refuse(TargetProblem::NoBackup);  // someone else's file of the backup's name stays where it is
    }
    backupPath = path;
    removeOnSignal(AT_FDCWD, backupPath);
    sink.fd = openStaging();
    sink.mayWriteBehind = true;
    return sink.fd >= 0 || refuse(TargetProblem::NoNewFile);
}

// The new content, whole in the staging file, goes over the target with signals held back;
// on a failure the old content comes back from the backup. The backup goes last.
TargetProblem TargetFile::State::commitInPlace() {
    SignalsHeld held;
    const bool copied = copyWhole(sink.fd, 0, old, 0) && truncateTo(old, sink.written);
    if (!copied) {
        restoreFromBackup(backupPath, old, oldInfo);
        return TargetProblem::WriteFailed;
    }
    pending = 0;
    ::unlink(backupPath.c_str());
    backupPath.clear();
    committed = true;
    return TargetProblem::None;
}

TargetFile::TargetFile() : state_(std::make_unique<State>()) {}

TargetFile::~TargetFile() {
    State& s = *state_;
    s.sink.finish();
    pending = 0;
    if (!s.committed && s.named) ::unlinkat(s.folder, s.temporaryName.c_str(), 0);
    if (!s.backupPath.empty()) ::unlink(s.backupPath.c_str());
    closeIfOpen(s.lockKeeper);
    closeIfOpen(s.sink.fd);
    closeIfOpen(s.old);
    closeIfOpen(s.folder);
    closeIfOpen(s.taken);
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

void TargetFile::takeDescriptor(const std::string& targetPath) {
    State& s = *state_;
    const int named = descriptorNamed(targetPath);
    s.descriptorName = named >= 0;
    if (s.descriptorName) s.taken = ::fcntl(named, F_DUPFD_CLOEXEC, 3);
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
    const Deadline deadline = std::chrono::steady_clock::now() + lockWait;
    int held = -1;
    const bool found = s.resolve(targetPath, held, deadline);
    const bool other = found && held >= 0 && s.old < 0;  // neither missing nor a regular file
    if (other) {
        // Devices and FIFOs, reached through the same walk, are written as they stand.
        s.mode = State::Mode::AsItStands;
        s.sink.fd = reopen(held, s.folder, s.name, O_WRONLY | O_TRUNC);
        if (s.sink.fd < 0) s.refuse(TargetProblem::NotWritable);
    }
    closeIfOpen(held);
    if (!found || other) return s.problem;
    if (s.openTemporary()) return TargetProblem::None;
    // Only a folder that refuses new files makes an existing target be written in place.
    if (s.old < 0 || (errno != EACCES && errno != EPERM)) return s.problem;
    s.problem = TargetProblem::None;
    s.openInPlace(targetPath);
    return s.problem;
}

TargetProblem TargetFile::commit() {
    State& s = *state_;
    if (!s.sink.finish()) return TargetProblem::WriteFailed;
    if (s.mode == State::Mode::AsItStands) {
        s.committed = true;
        return TargetProblem::None;
    }
    if (s.mode == State::Mode::InPlace) return s.commitInPlace();
    // The owner and group stay where this user may keep them; where they cannot, no setuid or
    // setgid bit is carried over to a file of someone else's.
    mode_t mode = 0;
    if (s.old >= 0) {
        mode = s.oldInfo.st_mode & 07777;
        const bool sameOwner = s.oldInfo.st_uid == ::geteuid() && s.oldInfo.st_gid == ::getegid();
        if (!sameOwner && ::fchown(s.sink.fd, s.oldInfo.st_uid, s.oldInfo.st_gid) != 0) {
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(s.sink.fd, mode) != 0) return TargetProblem::WriteFailed;
    // An unnamed file is named only for the rename: signals wait from before the name is made
    // until it is gone again (renamed, or removed on failure), so no signal handler is needed.
    std::optional<SignalsHeld> held;
    const auto fail = [&s, &held](TargetProblem problem) {
        if (held && s.named && ::unlinkat(s.folder, s.temporaryName.c_str(), 0) == 0) s.named = false;
        return problem;
    };
    if (s.unnamed) {
        held.emplace();
        if (!linkIntoSlot(s.sink.fd, s.folder, temporaryStem(s.name), s.temporaryName)) return TargetProblem::WriteFailed;
        s.unnamed = false;
        s.named = true;
    }
    const int fd = s.sink.fd;
    s.sink.fd = -1;
    // A second descriptor keeps the file's lock until it has its final name, so that no other
    // run takes it for a leftover in between; closing the first still reports a late write error.
    s.lockKeeper = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (::close(fd) != 0) return fail(TargetProblem::WriteFailed);
    // The name must still lead to the file whose mode and owner were taken.
    struct stat now {};
    if (s.old >= 0 && (::fstatat(s.folder, s.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(now, s.oldInfo))) {
        return fail(TargetProblem::Changed);
    }
    if (::renameat(s.folder, s.temporaryName.c_str(), s.folder, s.name.c_str()) != 0) return fail(TargetProblem::WriteFailed);
    closeIfOpen(s.lockKeeper);
    s.named = false;
    s.committed = true;
    pending = 0;
    return TargetProblem::None;
}

}  // namespace tolmex
