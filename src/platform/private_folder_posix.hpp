#pragma once

#include <string>

#include "platform/posix_files.hpp"

namespace tolmex {

// The runner's own folder for what runs on one target share: $TMPDIR/tolmex-UID (else under
// /tmp), made owner-only when missing. A folder there that is a link, or someone else's, is
// never used. -1 when there is none to be had.
int openPrivateFolder();
std::string privateFolderName();  // the folder's name in the temporary folder

// An unnamed file in the private folder, where an in-place target's new content is made whole
// before the target is touched; -1 when none can be had.
int openStaging(int privateFolder);

// The lock by which one user's runs on one target take turns: a file in the private folder,
// named for the folder that holds the target and the target's name there, so a target that
// does not exist yet has one too. No one else can take or hold it. It is removed when let go.
class TargetLock {
public:
    TargetLock() = default;
    TargetLock(const TargetLock&) = delete;
    TargetLock& operator=(const TargetLock&) = delete;
    ~TargetLock() { release(); }

    enum class Outcome { Held, NoFolder, TimedOut };
    // Waits for the lock of `name` in `folder` until `deadline`.
    Outcome take(int privateFolder, int folder, const std::string& name, Deadline deadline);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    void hold(int privateFolder, const std::string& name, int fd);
    int privateFolder_ = -1;  // not owned
    std::string name_;
    int fd_ = -1;
};

// The lock file's name for `name` in the folder with this device and inode.
std::string lockFileName(unsigned long long device, unsigned long long inode, const std::string& name);

}  // namespace tolmex
