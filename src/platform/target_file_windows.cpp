#include "platform/target_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolmex {

namespace {
// The temporary file an interrupted run removes; names are the console's, as given.
char pendingTemporary[MAX_PATH + 1];
volatile std::sig_atomic_t pending = 0;

extern "C" void removeAndStop(int signal) {
    if (pending != 0) ::DeleteFileA(pendingTemporary);
    pending = 0;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/:");
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash + (path[slash] == ':' ? 1 : 0));
}

// NUL, CON, COM1 and pipes: whatever opens as something other than a file on a disk.
bool isDevice(const std::string& path) {
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool device = ::GetFileType(handle) != FILE_TYPE_DISK;
    ::CloseHandle(handle);
    return device;
}

}  // namespace

void prepareProcess() {
    // Messages and display files are bytes: no line end is translated.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    for (const int signal : {SIGINT, SIGTERM, SIGBREAK, SIGABRT}) std::signal(signal, removeAndStop);
}

bool sameFile(const std::string& a, const std::string& b) {
    auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
        ::CloseHandle(handle);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return identify(a, first) && identify(b, second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::string temporaryFileName(const std::string& targetPath, long pid) {
    return directoryOf(targetPath) + "\\.tolmex-" + std::to_string(pid) + ".tmp";
}

struct TargetFile::State {
    std::FILE* file = nullptr;
    FileSink sink{nullptr};
    std::string finalPath;
    std::string temporaryPath;
    bool asItStands = false;
    bool committed = false;
};

TargetFile::TargetFile() : state_(std::make_unique<State>()) {}

TargetFile::~TargetFile() {
    State& s = *state_;
    if (s.file != nullptr) std::fclose(s.file);
    if (!s.committed && !s.temporaryPath.empty()) ::DeleteFileA(s.temporaryPath.c_str());
    pending = 0;
}

ByteSink& TargetFile::sink() { return state_->sink; }

bool TargetFile::open(const std::string& targetPath) {
    State& s = *state_;
    s.finalPath = targetPath;
    const DWORD attributes = ::GetFileAttributesA(targetPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
    if (isDevice(targetPath)) {
        // NUL, CON and the like are written as they stand.
        s.asItStands = true;
        s.file = std::fopen(targetPath.c_str(), "wb");
        s.sink = FileSink(s.file);
        return s.file != nullptr;
    }
    s.temporaryPath = temporaryFileName(targetPath, static_cast<long>(::GetCurrentProcessId()));
    s.file = std::fopen(s.temporaryPath.c_str(), "wb");
    s.sink = FileSink(s.file);
    if (s.file == nullptr) {
        s.temporaryPath.clear();
        return false;
    }
    std::strncpy(pendingTemporary, s.temporaryPath.c_str(), MAX_PATH);
    pending = 1;
    return true;
}

bool TargetFile::overwrites(const std::string&) const { return false; }

bool TargetFile::commit() {
    State& s = *state_;
    std::FILE* file = s.file;
    s.file = nullptr;
    if (std::fclose(file) != 0) return false;
    if (s.asItStands) {
        s.committed = true;
        return true;
    }
    // The platform's own replace: the old file stays until the new one takes its name.
    if (::MoveFileExA(s.temporaryPath.c_str(), s.finalPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        return false;
    }
    s.committed = true;
    pending = 0;
    return true;
}

}  // namespace tolmex
