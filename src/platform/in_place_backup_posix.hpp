#pragma once

#include <sys/types.h>

#include <string>

namespace tolmex {

// What tells one target from any other file that may take its device and inode later: its
// birth time (0 where the file system keeps none) and the folder and name it was reached by.
struct TargetIdentity {
    unsigned long long device = 0, inode = 0;
    long long bornSeconds = 0, bornNanoseconds = 0;
    unsigned long long folderDevice = 0, folderInode = 0;
    std::string name;
};
TargetIdentity identityOf(int target, int folder, const std::string& name);

// A backup's name in the private folder, and its header: the mark, the identity, the old size
// and the run's process, the name on a line of its own. The old content follows.
std::string backupName(const TargetIdentity& target);
std::string backupHeader(const TargetIdentity& target, long long oldSize, long process);

enum class Repair {
    Nothing,    // no backup of this target
    Restored,   // a killed run's backup was put back and removed
    Removed,    // a backup of this user's that is not this target's (or is linked elsewhere) went
    Untrusted,  // a file of the backup's name that is not the user's own: left, and the run refuses
    Failed,     // putting it back failed; the backup stays for the next run
};

// Puts back what a killed run kept of `target` in the private folder, then removes the backup.
// Only the user's own owner-only regular file with one link, whose header is this very target's,
// is trusted.
Repair repairFromBackup(int privateFolder, int target, const TargetIdentity& identity);

// Keeps `target`'s content in a backup, written under a part name first so that a backup that
// exists is whole. From before either file is made until it is gone, a signal that ends the run
// removes it.
bool keepBackup(int privateFolder, int target, const TargetIdentity& identity);
void removeBackup(int privateFolder, const TargetIdentity& identity);

}  // namespace tolmex
