#include "platform/terminal.hpp"

#include "platform/posix_signals.hpp"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>

namespace tolmex {

namespace {
// What the handlers put back; set up before they are installed.
termios savedInput{};
volatile std::sig_atomic_t inputChanged = 0;
volatile std::sig_atomic_t sessionOpen = 0;

void restore() {
    // CAN first ends any escape sequence that a signal cut short.
    (void)!::write(STDOUT_FILENO, kTerminalReset, sizeof kTerminalReset - 1);
    if (inputChanged != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedInput);
    inputChanged = 0;
}

extern "C" void restoreAndStop(int signal) {
    if (sessionOpen != 0) restore();
    sessionOpen = 0;
    ::raise(signal);  // the handler was reset on entry
}

}  // namespace

bool outputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

std::optional<TerminalSize> terminalSize() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
    return TerminalSize{size.ws_col, size.ws_row};
}

TerminalSession::TerminalSession() {
    sessionOpen = 1;
    handleUnlessIgnored(restoreAndStop, endingSignals());
}

TerminalSession::~TerminalSession() {
    restore();
    sessionOpen = 0;
}

bool TerminalSession::takeSingleKeys() {
    if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &savedInput) != 0) return false;
    termios raw = savedInput;
    // Keys one at a time, not echoed; Ctrl-C still interrupts, and output is not changed.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    inputChanged = 1;
    return ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

int TerminalSession::readKey() {
    unsigned char key = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &key, 1);
        if (got == 1) return key;
        if (got < 0 && errno == EINTR) continue;
        return -1;
    }
}

// A terminal here takes the UTF-8 it is given.
bool writeOutput(std::string_view text) { return std::fwrite(text.data(), 1, text.size(), stdout) == text.size(); }

}  // namespace tolmex
