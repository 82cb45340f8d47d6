#include "platform/target_file.hpp"
#include "platform/file_names.hpp"
#include "platform/interruption_windows.hpp"
#include "platform/process.hpp"
#include "platform/temporary_names.hpp"
#include "platform/wide_names_windows.hpp"
#include "textio/ascii.hpp"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tolmex {

namespace {
std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of every temporary name for a target: particular to the target's name (in any
// letter case, as Windows compares names) and to this machine, for folders shared between them.
std::string temporaryStem(const std::string& targetPath) {
    const std::string name = upperCased(nameOf(targetPath));
    char host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD hostSize = sizeof host;
    ::GetComputerNameA(host, &hostSize);
    return ".tolmex-" + hexOf(fnv1a(name), 16) + "-" + hexOf(fnv1a(host), 8) + "-";
}

bool processGone(unsigned long pid) {
    if (pid == ::GetCurrentProcessId()) return true;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool gone = ::GetExitCodeProcess(process, &code) != 0 && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return gone;
}

// Removes the temporary files that killed runs on the same target left beside it: those whose
// process is gone.
void removeStaleTemporaries(const std::string& targetPath) {
    const std::string folder = holdingFolder(targetPath);
    const std::string prefix = folder + (folder.back() == ':' ? "" : "\\");
    const std::string stem = temporaryStem(targetPath);
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(wideName(prefix + stem + "*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = utf8Of(found.cFileName);
        if (name.size() <= stem.size() + 4) continue;
        const std::string digits = name.substr(stem.size(), name.size() - stem.size() - 4);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        if (processGone(std::strtoul(digits.c_str(), nullptr, 10))) ::DeleteFileW(wideName(prefix + name).c_str());
    } while (::FindNextFileW(search, &found) != 0);
    ::FindClose(search);
}

// NUL, CON, COM1 and pipes: whatever opens as something other than a file on a disk.
bool isDevice(const std::string& path) {
    HANDLE handle = ::CreateFileW(wideName(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool device = ::GetFileType(handle) != FILE_TYPE_DISK;
    ::CloseHandle(handle);
    return device;
}

}  // namespace

bool namesOneFile(const std::string& path) {
    // The \\?\ that starts a long name is no pattern.
    const std::size_t from = path.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
    return path.find_first_of("*?", from) == std::string::npos;
}

std::string temporaryFileName(const std::string& targetPath, long pid) {
    const std::string folder = holdingFolder(targetPath);
    return folder + (folder.back() == ':' ? "" : "\\") + temporaryStem(targetPath) + std::to_string(pid) + ".tmp";
}

// Writes through the system's own calls, every write checked for each byte: a full disk fails
// at the write where it happens, not at a close whose last flush may go unreported.
class HandleSink final : public ByteSink {
public:
    bool write(const char* bytes, std::size_t count) override {
        while (count > 0) {
            const DWORD step = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
            DWORD written = 0;
            if (consoleInterrupted()) {
                error = ERROR_OPERATION_ABORTED;
                return false;
            }
            if (handle == INVALID_HANDLE_VALUE || ::WriteFile(handle, bytes, step, &written, nullptr) == 0 || written == 0) {
                if (error == 0) error = ::GetLastError();
                return false;
            }
            bytes += written;
            count -= written;
        }
        return true;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = 0;  // the system's code for the first failed write
};

// Runs on one target take turns by a mutex named for its full name in any letter case, which
// the system releases when its holder ends, however it ends.
HANDLE takeTurn(const std::string& targetPath, std::chrono::milliseconds wait, bool& timedOut) {
    const std::wstring wide = wideName(targetPath);
    std::wstring full(::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD size = full.empty() ? 0 : ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    const std::string name = size > 0 && size < full.size() ? utf8Of(full.data(), static_cast<int>(size)) : targetPath;
    const std::string mutexName = "Local\\tolmex-" + hexOf(fnv1a(upperCased(name)), 16);
    HANDLE turn = ::CreateMutexA(nullptr, FALSE, mutexName.c_str());
    if (turn == nullptr) return nullptr;
    const DWORD waited = ::WaitForSingleObject(turn, static_cast<DWORD>(wait.count()));
    // An abandoned mutex is had as well: its holder was killed.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return turn;
    ::CloseHandle(turn);
    timedOut = waited == WAIT_TIMEOUT;
    return nullptr;
}

// A target another program holds open cannot be replaced until it lets go.
bool inUse(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION; }

struct TargetFile::State {
    HandleSink sink;
    std::string finalPath;
    std::string temporaryPath;
    bool asItStands = false;
    bool committed = false;
    HANDLE turn = nullptr;  // this run's turn on the target
    std::chrono::milliseconds wait{0};

    void endTurn() {
        if (turn == nullptr) return;
        ::ReleaseMutex(turn);
        ::CloseHandle(turn);
        turn = nullptr;
    }

    // Closes the file; false when the system says its content did not all reach the disk.
    bool close() {
        if (sink.handle == INVALID_HANDLE_VALUE) return true;
        const bool flushed = asItStands || ::FlushFileBuffers(sink.handle) != 0;
        if (!flushed && sink.error == 0) sink.error = ::GetLastError();
        const bool closed = ::CloseHandle(sink.handle) != 0;
        sink.handle = INVALID_HANDLE_VALUE;
        return flushed && closed;
    }
};

TargetFile::TargetFile() : state_(std::make_unique<State>()) {}

TargetFile::~TargetFile() {
    State& s = *state_;
    s.close();
    if (!s.committed && !s.temporaryPath.empty()) ::DeleteFileW(wideName(s.temporaryPath).c_str());
    removeIfInterrupted({});
    tellWhenInterrupted({});
    s.endTurn();
}

ByteSink& TargetFile::sink() { return state_->sink; }

// Names such as /dev/fd/N mean nothing here.
void TargetFile::prepare(const std::string&) {}

ExistingTarget TargetFile::existing(std::size_t count) const {
    const State& s = *state_;
    ExistingTarget existing;
    if (s.asItStands) return existing;
    const DWORD attributes = ::GetFileAttributesW(wideName(s.finalPath).c_str());
    existing.exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!existing.exists) return existing;
    if (std::FILE* old = openForReading(s.finalPath)) {
        existing.start.resize(count);
        existing.start.resize(std::fread(existing.start.data(), 1, count, old));
        existing.readable = std::ferror(old) == 0;
        std::fclose(old);
    }
    return existing;
}

TargetProblem TargetFile::open(const std::string& targetPath, std::chrono::milliseconds lockWait) {
    State& s = *state_;
    if (!namesOneFile(targetPath)) return TargetProblem::Wildcard;
    s.finalPath = targetPath;
    const DWORD attributes = ::GetFileAttributesW(wideName(targetPath).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return TargetProblem::Directory;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return TargetProblem::NotWritable;
    if (isDevice(targetPath)) {
        // NUL, CON and the like are written as they stand.
        s.asItStands = true;
        s.sink.handle = ::CreateFileW(wideName(targetPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr);
        return s.sink.handle != INVALID_HANDLE_VALUE ? TargetProblem::None : TargetProblem::NotWritable;
    }
    bool timedOut = false;
    s.wait = lockWait;
    s.turn = takeTurn(targetPath, lockWait, timedOut);
    if (timedOut) return TargetProblem::Locked;
    removeStaleTemporaries(targetPath);
    s.temporaryPath = temporaryFileName(targetPath, static_cast<long>(::GetCurrentProcessId()));
    // Shared for removal only, so that an interrupted run can remove it while it is still open.
    s.sink.handle =
        ::CreateFileW(wideName(s.temporaryPath).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.sink.handle == INVALID_HANDLE_VALUE) {
        s.temporaryPath.clear();
        return TargetProblem::NoNewFile;
    }
    removeIfInterrupted(wideName(s.temporaryPath));
    return TargetProblem::None;
}

TargetProblem TargetFile::commit() {
    State& s = *state_;
    if (s.sink.error != 0 || !s.close()) return TargetProblem::WriteFailed;
    if (s.asItStands) {
        s.committed = true;
        return TargetProblem::None;
    }
    // The platform's own replace: the old file stays until the new one takes its name. While
    // another program holds the target open it is tried again, for as long as a turn is waited for.
    const auto deadline = std::chrono::steady_clock::now() + s.wait;
    const std::wstring from = wideName(s.temporaryPath), to = wideName(s.finalPath);
    while (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        if (!inUse(::GetLastError())) return TargetProblem::WriteFailed;
        if (std::chrono::steady_clock::now() >= deadline) return TargetProblem::InUse;
        ::Sleep(100);
    }
    s.committed = true;
    removeIfInterrupted({});
    s.endTurn();
    return TargetProblem::None;
}

// The reasons worth telling in the C library's terms, so that they read as on other systems.
int TargetFile::writeError() const {
    const DWORD error = state_->sink.error;
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return ENOSPC;
    if (error == ERROR_ACCESS_DENIED) return EACCES;
    if (error == ERROR_OPERATION_ABORTED) return EINTR;
    return 0;
}

}  // namespace tolmex
