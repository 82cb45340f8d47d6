#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/target_file.hpp"

namespace tolmex {

// Where a target's name leads once every part of it has been looked at.
struct WalkedTarget {
    int folder = -1;     // O_PATH descriptor of the folder that holds `name`
    std::string name;    // the last part, never a link
    int entry = -1;      // O_PATH descriptor of what stands at `name`; -1 when nothing does
    struct stat info {};  // its type, mode and owner, when it exists
};

// Walks `path` one part at a time, each relative to the folder before it, never following a
// link by name. A symbolic link, among the folders or as the last part, is read and followed
// only when it belongs to the runner or to the owner of the folder it stands in, or when that
// folder lets no one but its owner write in it. On success the caller owns both descriptors.
TargetProblem walkTarget(const std::string& path, WalkedTarget& walked);

}  // namespace tolmex
