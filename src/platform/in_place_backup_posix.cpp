/*
 * Guards a target that is overwritten in place by keeping its old content in a private folder
 * until the run is over. A run first repairs from any backup left behind, then keeps a new one,
 * and removes it at the end; repair has to come first, because keeping a backup replaces an older
 * one of the same name. The header written in front of the content ties a backup to one target,
 * and the reader accepts it only if every part matches. Signals are held wherever files and the
 * removal record must change together.
 */
#include "platform/in_place_backup_posix.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/pending_removal_posix.hpp"
#include "platform/posix_files.hpp"
#include "platform/posix_signals.hpp"
#include "platform/temporary_names.hpp"

namespace tolmex {

namespace {
constexpr std::string_view kBackupMark = "tolmex backup\n";

// Birth time 100.7 on device 5, inode 9, in folder 5, 2 gives `5 9 100.7 5 2`. The name is left
// out here and gets its own line, since it may hold spaces.
std::string identityLine(const TargetIdentity& target) {
    return std::to_string(target.device) + " " + std::to_string(target.inode) + " " + std::to_string(target.bornSeconds) +
           "." + std::to_string(target.bornNanoseconds) + " " + std::to_string(target.folderDevice) + " " +
           std::to_string(target.folderInode);
}

// Where a backup's old content starts, and the old size, if its header is `target`'s; -1 otherwise.
off_t contentStart(std::string_view head, const TargetIdentity& target, long long& size) {
    // The closing space keeps a folder inode of 2 from matching the start of 25.
    const std::string expected = std::string(kBackupMark) + identityLine(target) + " ";
    if (head.substr(0, expected.size()) != expected) return -1;
    const std::size_t numbersEnd = head.find('\n', expected.size());
    const std::size_t nameEnd = numbersEnd == std::string_view::npos ? numbersEnd : head.find('\n', numbersEnd + 1);
    if (nameEnd == std::string_view::npos || head.substr(numbersEnd + 1, nameEnd - numbersEnd - 1) != target.name) return -1;
    const std::string numbers(head.substr(expected.size(), numbersEnd - expected.size()));
    long process = 0;
    char end = 0;
    // Exactly 2 means both numbers were read and nothing followed them; a stray character would
    // fill `end` and make it 3.
    if (std::sscanf(numbers.c_str(), "%lld %ld%c", &size, &process, &end) != 2 || size < 0) return -1;
    return static_cast<off_t>(nameEnd + 1);
}
}  // namespace

TargetIdentity identityOf(int target, int folder, const std::string& name) {
    TargetIdentity identity;
    struct statx born {};
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself. The mask tells whether
    // the file system really supplied a birth time; otherwise both fields stay 0.
    if (::statx(target, "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 && (born.stx_mask & STATX_BTIME) != 0) {
        identity.bornSeconds = born.stx_btime.tv_sec;
        identity.bornNanoseconds = born.stx_btime.tv_nsec;
    }
    struct stat info {}, folderInfo {};
    if (::fstat(target, &info) == 0) identity.device = info.st_dev, identity.inode = info.st_ino;
    if (::fstat(folder, &folderInfo) == 0) identity.folderDevice = folderInfo.st_dev, identity.folderInode = folderInfo.st_ino;
    identity.name = name;
    return identity;
}

std::string backupName(const TargetIdentity& target) {
    // Built from device and inode alone, so a later file that takes the same inode finds the same
    // backup name; the header then tells them apart.
    return "backup-" + hexOf(target.device, 16) + "-" + hexOf(target.inode, 16);
}

// `contentStart` reads this layout back, so the two must change together.
std::string backupHeader(const TargetIdentity& target, long long oldSize, long process) {
    return std::string(kBackupMark) + identityLine(target) + " " + std::to_string(oldSize) + " " + std::to_string(process) +
           "\n" + target.name + "\n";
}

Repair repairFromBackup(int privateFolder, int target, const TargetIdentity& identity) {
    const std::string name = backupName(identity);
    const int backup = ::openat(privateFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (backup < 0) return errno == ENOENT ? Repair::Nothing : Repair::Untrusted;
    struct stat info {};
    char head[PATH_MAX + 256];
    const ssize_t got = ::fstat(backup, &info) == 0 ? ::pread(backup, head, sizeof head, 0) : -1;
    Repair repair = Repair::Untrusted;
    if (got >= 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
        long long size = -1;
        const bool whole = (info.st_mode & 077) == 0 && info.st_nlink == 1;
        const off_t at = whole ? contentStart(std::string_view(head, static_cast<std::size_t>(got)), identity, size) : -1;
        // From here the file is the user's own, so one that does not match is deleted rather than
        // blocking the run.
        repair = Repair::Removed;
        if (at >= 0) {
            const SignalsHeld held;
            // The content goes back before the size is cut: if 300 bytes were written over an old
            // 100, the copy restores the first 100 and the truncation drops the other 200.
            repair = copyWhole(backup, at, target, 0) && truncateTo(target, static_cast<off_t>(size)) ? Repair::Restored
                                                                                                    : Repair::Failed;
        }
        // After a failed copy the backup may be the one whole copy left, so it stays.
        if (repair != Repair::Failed) ::unlinkat(privateFolder, name.c_str(), 0);
    }
    ::close(backup);
    return repair;
}

bool keepBackup(int privateFolder, int target, const TargetIdentity& identity) {
    const std::string name = backupName(identity);
    const std::string part = name + ".part";
    struct stat info {};
    if (::fstat(target, &info) != 0) return false;
    int backup = -1;
    {
        // Held until the part file is recorded for removal, so no signal can fall between creating
        // it and recording it. The long copy below runs with signals let through again.
        const SignalsHeld held;
        // What a killed run left half-written goes first.
        ::unlinkat(privateFolder, part.c_str(), 0);
        backup = ::openat(privateFolder, part.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (backup < 0) return false;
        removeOnSignal(Pending::File, privateFolder, part);
    }
    const std::string header = backupHeader(identity, info.st_size, ::getpid());
    const bool kept = writeAll(backup, header.data(), header.size()) &&
                      copyWhole(target, 0, backup, static_cast<off_t>(header.size()));
    // A write error may show up only at the close, so its result counts before the rename.
    const bool closed = ::close(backup) == 0;
    const SignalsHeld held;
    if (!kept || !closed || ::renameat(privateFolder, part.c_str(), privateFolder, name.c_str()) != 0) {
        ::unlinkat(privateFolder, part.c_str(), 0);
        keepOnSignal(Pending::File);
        return false;
    }
    // Still under the hold, the record moves from the part name to the final one, so a signal
    // removes the file that now exists.
    removeOnSignal(Pending::File, privateFolder, name);
    return true;
}

void removeBackup(int privateFolder, const TargetIdentity& identity) {
    // Keeps the deletion and the clearing of the record together.
    const SignalsHeld held;
    ::unlinkat(privateFolder, backupName(identity).c_str(), 0);
    keepOnSignal(Pending::File);
}

}  // namespace tolmex
