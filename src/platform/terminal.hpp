#pragma once

#include <optional>
#include <string_view>

namespace tolmex {

// The caller's terminal, as the viewer uses it.

bool outputIsTerminal();

struct TerminalSize {
    int columns = 0;
    int rows = 0;
};
std::optional<TerminalSize> terminalSize();

// While the viewer draws on a terminal: whatever ends the process (the end, a signal, a closed
// pipe), the terminal is left as it was found: attributes reset, autowrap on, cursor visible,
// and input back in its own mode. Single keys are read while this stands.
class TerminalSession {
public:
    TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    ~TerminalSession();

    // Takes keys one at a time, without echo; false when input is no terminal.
    bool takeSingleKeys();
    // The next key, or -1 at the end of input.
    int readKey();
};

// Writes the viewer's UTF-8 text to standard output: to a Windows console as the characters
// it means, whatever the console's code page; anywhere else as the bytes. False when not all
// of it could be written.
bool writeOutput(std::string_view text);

// Attributes, autowrap and cursor as a terminal starts (for output that may stop mid-screen).
inline constexpr char kTerminalReset[] = "\x18\x1b[0m\x1b[?7h\x1b[?25h";

}  // namespace tolmex
