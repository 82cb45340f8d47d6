/*
 * Answers the same path questions through the Windows API, which takes wide names, so paths are
 * converted just before each call. Whether two names match is decided by what the opened files
 * report, not by comparing spellings.
 */
#include "platform/file_names.hpp"

#include <windows.h>

#include "platform/wide_names_windows.hpp"

namespace tolmex {

bool sameFile(const std::string& a, const std::string& b) {
    auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        // Access 0 asks for the file's details only, and full sharing lets it open beside other
        // users of the file. The backup flag is what allows a folder to be opened too.
        HANDLE handle = ::CreateFileW(wideName(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
        ::CloseHandle(handle);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    // A file index is unique only within its volume, so the serial number has to match as well.
    return identify(a, first) && identify(b, second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::string holdingFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/:");
    // `a\x.txt` gives `a`, `\x.txt` gives `\` and `C:x.txt` gives `C:`.
    if (slash == std::string::npos) return ".";
    // The root's folder is the root, and a drive's own folder ("C:") keeps its colon.
    return path.substr(0, slash + (slash == 0 || path[slash] == ':' ? 1 : 0));
}

bool holdingFolderExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(wideName(holdingFolder(path)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows compares names without regard to case.
std::vector<std::string> otherCaseNames(const std::string&) { return {}; }

std::FILE* openForReading(const std::string& path) { return ::_wfopen(wideName(path).c_str(), L"rb"); }

std::FILE* openForAppending(const std::string& path) { return ::_wfopen(wideName(path).c_str(), L"ab"); }

}  // namespace tolmex
