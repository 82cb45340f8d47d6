/*
 * Switches the console's escape sequences on while a session stands, and writes text as UTF-16 to
 * a console but as plain bytes to a file or pipe. The saved output mode is kept at file level
 * because the break handler, which is given no session object, restores it just as the destructor
 * does. That leaves room for one session at a time.
 */
#include "platform/terminal.hpp"
#include "platform/wide_names_windows.hpp"

#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace tolmex {

namespace {
DWORD savedOutputMode = 0;
bool outputModeChanged = false;

// The reset is flushed before the old mode returns, since the console may stop reading escapes
// after that. Clearing the flag keeps a second call from setting the mode again.
void restore() {
    std::fwrite(kTerminalReset, 1, sizeof kTerminalReset - 1, stdout);
    std::fflush(stdout);
    if (outputModeChanged) ::SetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), savedOutputMode);
    outputModeChanged = false;
}

BOOL WINAPI restoreOnBreak(DWORD) {
    restore();
    return FALSE;  // the default handler then ends the process
}
}  // namespace

bool outputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

std::optional<TerminalSize> terminalSize() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) return std::nullopt;
    // The window's edges are inclusive: Left 0 and Right 119 make 120 columns.
    return TerminalSize{info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}

TerminalSession::TerminalSession() {
    // The console reads the escapes the screens are drawn with.
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (::GetConsoleMode(output, &savedOutputMode) != 0) {
        outputModeChanged = ::SetConsoleMode(output, savedOutputMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
    ::SetConsoleCtrlHandler(restoreOnBreak, TRUE);
}

TerminalSession::~TerminalSession() {
    restore();
    ::SetConsoleCtrlHandler(restoreOnBreak, FALSE);
}

bool TerminalSession::takeSingleKeys() { return _isatty(_fileno(stdin)) != 0; }

int TerminalSession::readKey() {
    const int key = _getch();
    // Ctrl-C read as character 3 counts as the end of input.
    return key == 3 ? -1 : key;
}

bool writeOutput(std::string_view text) {
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(output, &mode) == 0) return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // A console takes wide characters whole; bytes it would read in its code page, a step at a time.
    std::fflush(stdout);
    const std::wstring wide = wideOf(text);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        // 40000 units go as 16384, 16384 and 7232 when each call takes its whole step.
        const DWORD step = wide.size() - done > 0x4000 ? 0x4000 : static_cast<DWORD>(wide.size() - done);
        if (::WriteConsoleW(output, wide.data() + done, step, &written, nullptr) == 0 || written == 0) return false;
        done += written;
    }
    return true;
}

}  // namespace tolmex
