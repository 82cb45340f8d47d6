#include "platform/target_walk_posix.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/posix_files.hpp"

namespace tolmex {

namespace {
constexpr int kMaxLinkHops = 40;

// The kernel's fs.protected_symlinks rule, applied whatever the system's setting and widened
// from sticky, world-writable folders to every folder that others may write (a board's group
// folder included): there a link is followed only when the runner or the folder's owner made it.
bool mayFollow(int folder, const struct stat& link) {
    struct stat info {};
    if (::fstat(folder, &info) != 0) return false;
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersWrite || link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
}

// Puts the parts of `path` on the stack `parts`, its first part on top; empty parts and "."
// are dropped.
void pushParts(std::string_view path, std::vector<std::string>& parts) {
    std::vector<std::string> ahead;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") ahead.emplace_back(part);
        at = slash + 1;
    }
    parts.insert(parts.end(), ahead.rbegin(), ahead.rend());
}

int openStart(bool absolute) { return ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC); }

TargetProblem refuse(int& folder, int& entry, TargetProblem problem) {
    closeIfOpen(entry);
    closeIfOpen(folder);
    return problem;
}
}  // namespace

TargetProblem walkTarget(const std::string& path, WalkedTarget& walked) {
    // A name ending in a slash names a folder.
    if (path.empty() || path.back() == '/') return TargetProblem::MissingFolder;
    std::vector<std::string> parts;
    pushParts(path, parts);
    if (parts.empty()) return TargetProblem::MissingFolder;
    int folder = openStart(path.front() == '/');
    int entry = -1;
    if (folder < 0) return TargetProblem::MissingFolder;
    for (int hops = 0; !parts.empty();) {
        const std::string part = std::move(parts.back());
        parts.pop_back();
        const bool last = parts.empty();
        entry = ::openat(folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (entry < 0 && errno == ENOENT && last) {
            walked.folder = folder;
            walked.name = part;
            walked.entry = -1;
            return TargetProblem::None;
        }
        struct stat info {};
        if (entry < 0 || ::fstat(entry, &info) != 0) return refuse(folder, entry, TargetProblem::MissingFolder);
        if (S_ISLNK(info.st_mode)) {
            if (!mayFollow(folder, info)) return refuse(folder, entry, TargetProblem::LinkRefused);
            char to[PATH_MAX + 1];
            const ssize_t length = ::readlinkat(entry, "", to, PATH_MAX);
            closeIfOpen(entry);
            if (++hops > kMaxLinkHops || length <= 0) return refuse(folder, entry, TargetProblem::LinkLoop);
            const std::string_view next(to, static_cast<std::size_t>(length));
            // A link to a folder ("dir/") as the last part leads to that folder.
            if (last && next.back() == '/') return refuse(folder, entry, TargetProblem::Directory);
            pushParts(next, parts);
            if (next.front() == '/') {
                ::close(folder);
                folder = openStart(true);
                if (folder < 0) return TargetProblem::MissingFolder;
            }
            if (parts.empty()) return refuse(folder, entry, TargetProblem::Directory);  // a link to "/"
            continue;
        }
        if (last) {
            if (S_ISDIR(info.st_mode)) return refuse(folder, entry, TargetProblem::Directory);
            walked.folder = folder;
            walked.name = part;
            walked.entry = entry;
            walked.info = info;
            return TargetProblem::None;
        }
        if (!S_ISDIR(info.st_mode)) return refuse(folder, entry, TargetProblem::MissingFolder);
        ::close(folder);
        folder = entry;
        entry = -1;
    }
    return refuse(folder, entry, TargetProblem::MissingFolder);
}

}  // namespace tolmex
