#include "platform/terminal.hpp"

#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace tolmex {

namespace {
DWORD savedOutputMode = 0;
bool outputModeChanged = false;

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
    return key == 3 ? -1 : key;
}

Utf8Console::Utf8Console() {
    const UINT was = ::GetConsoleOutputCP();
    if (was != 0 && was != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8) != 0) saved_ = was;
}

Utf8Console::~Utf8Console() {
    if (saved_ != 0) ::SetConsoleOutputCP(saved_);
}

}  // namespace tolmex
