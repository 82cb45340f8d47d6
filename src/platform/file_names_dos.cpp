#include "platform/file_names.hpp"

#include <cstdio>

#include <string_view>

#include "dos_runtime/dos_calls.hpp"

namespace tolmex {

namespace {
constexpr std::size_t kTrueNameRoom = 128;

// The full name DOS itself gives a file (INT 21h, AH 60h): drive, folders from the root, in
// upper case, each alias resolved.
bool trueName(const std::string& path, char (&full)[kTrueNameRoom]) {
    if (path.size() >= kTrueNameRoom) return false;
    unsigned int ax = 0x6000;
    bool failed = false;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "S"(path.c_str()), "D"(full) : "memory", "cc");
    return !failed;
}
}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    char first[kTrueNameRoom], second[kTrueNameRoom];
    if (dos::attributes(a.c_str()) < 0 || dos::attributes(b.c_str()) < 0) return false;
    return trueName(a, first) && trueName(b, second) && std::string_view(first) == std::string_view(second);
}

std::string holdingFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/:");
    if (slash == std::string::npos) return ".";
    // The root's folder is the root, and a drive's own folder ("C:") keeps its colon.
    return path.substr(0, slash + (slash == 0 || path[slash] == ':' ? 1 : 0));
}

bool holdingFolderExists(const std::string& path) {
    const std::string folder = holdingFolder(path);
    if (folder == ".") return true;
    // DOS gives a root no attributes; its drive's true name shows that it is there.
    const bool root = folder == "\\" || folder == "/" || (folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':');
    char full[kTrueNameRoom];
    if (root) return folder.size() < 2 || trueName(folder, full);
    const long attributes = dos::attributes(folder.c_str());
    return attributes >= 0 && (attributes & dos::kDirectoryAttribute) != 0;
}

// DOS compares names without regard to case.
std::vector<std::string> otherCaseNames(const std::string&) { return {}; }

std::FILE* openForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

std::FILE* openForAppending(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

}  // namespace tolmex
