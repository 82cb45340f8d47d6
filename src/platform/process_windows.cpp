#include "platform/process.hpp"
#include "platform/interruption_windows.hpp"
#include "platform/wide_names_windows.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tolmex {

namespace {
// The temporary file an interrupted run removes, in the wide form the system takes.
wchar_t pendingTemporary[32768];  // as long as a name Windows takes
volatile std::sig_atomic_t pending = 0;

// Ctrl-C, Ctrl-Break or the console closing: the next write fails, so the run ends as a failed
// one does, with its message, status 1 and nothing left. A run that writes nothing for a while
// (waiting on a slow source) is ended here instead, with the message that write would give.
std::atomic<bool> interrupted{false};
char interruptionWords[1024];  // a message's two lines, each name whole
std::atomic<DWORD> interruptionSize{0};

BOOL WINAPI interruptRun(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    interrupted = true;
    ::Sleep(3000);
    if (pending != 0) ::DeleteFileW(pendingTemporary);
    if (interruptionSize > 0) {
        // Through the C library's own stream, which keeps the place its messages have reached.
        std::fwrite(interruptionWords, 1, interruptionSize, stderr);
        std::fflush(stderr);
    }
    ::ExitProcess(1);
}

extern "C" void removeAndStop(int signal) {
    if (pending != 0) ::DeleteFileW(pendingTemporary);
    pending = 0;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
}  // namespace

void prepareProcess() {
    // Messages and display files are bytes: no line end is translated.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    ::SetConsoleCtrlHandler(interruptRun, TRUE);
    for (const int signal : {SIGTERM, SIGABRT}) std::signal(signal, removeAndStop);
}

bool consoleInterrupted() { return interrupted; }

void removeIfInterrupted(const std::wstring& temporary) {
    pending = 0;
    if (temporary.empty()) return;
    pendingTemporary[temporary.copy(pendingTemporary, sizeof pendingTemporary / sizeof pendingTemporary[0] - 1)] = L'\0';
    pending = 1;
}

void tellWhenInterrupted(const std::string& words) {
    interruptionSize = 0;
    interruptionSize = static_cast<DWORD>(words.copy(interruptionWords, sizeof interruptionWords));
}

std::vector<std::string> programArguments(int, char**) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(utf8Of(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

const char* environmentValue(const char* name) {
    static std::map<std::string, std::string> values;  // each value once read, for the run
    const wchar_t* value = ::_wgetenv(wideName(name).c_str());
    if (value == nullptr) return nullptr;
    return (values[name] = utf8Of(value)).c_str();
}

std::size_t largestStreamBuffer() { return static_cast<std::size_t>(-1); }  // no limit

}  // namespace tolmex
