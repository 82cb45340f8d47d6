/*
 * Answers questions about paths through POSIX calls and opens streams for reading and appending.
 * The folder is worked out from the text alone; the existence check and the letter-case search
 * both ask the system about that result, so a bare name is looked up in the current folder.
 */
#include "platform/file_names.hpp"

#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_files.hpp"
#include "textio/ascii.hpp"

namespace tolmex {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    // `stat` follows links, so a link and the file it leads to count as one; a name that cannot be
    // reached gives false.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && sameInode(first, second);
}

std::string holdingFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool holdingFolderExists(const std::string& path) {
    struct stat info {};
    return ::stat(holdingFolder(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> otherCaseNames(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> found;
    DIR* folder = ::opendir(holdingFolder(path).c_str());
    if (folder == nullptr) return found;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view other = entry->d_name;
        // Leaving out the exact spelling means a search for `Notes.txt` never offers that name
        // itself.
        if (other != name && sameWord(other, name)) found.emplace_back(other);
    }
    ::closedir(folder);
    return found;
}

std::FILE* openForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

std::FILE* openForAppending(const std::string& path) {
    // Not through a link someone may have planted, and never waiting on a FIFO.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Checked on the open descriptor, so the file tested is the very one written to.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = EINVAL;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    std::FILE* file = ::fdopen(fd, "ab");
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace tolmex
