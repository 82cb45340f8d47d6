/*
 * Puts the recorded actions and problems into words for display. Each describe overload chooses
 * its sentence by kind, and names taken from the display file pass through one filter before they
 * join it. What a problem's numbers mean depends on its kind, so the cases here must agree with
 * the code that records them.
 */
#include "view/screen.hpp"

#include <cstdio>

#include "view/cp437.hpp"

namespace tolmex::view {

namespace {
// The mask keeps the result to two digits, which with the terminator fill the buffer: 7 gives
// "07".
std::string hexByte(int byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte & 0xFF);
    return text;
}

// A name from the display file as the viewer may print it: control bytes as ^[-style escapes,
// the rest as their PC glyphs, so that no byte of it reaches the terminal as a command.
std::string shown(const std::string& name) {
    std::string out;
    for (const char byte : name) {
        // Where char is signed, bytes from 80h up are negative and would pass for control bytes in
        // the test below without this cast.
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 || value == 0x7F) {
            out += '^';
            // Flipping bit 6 gives the printable partner: 1B becomes 5B, shown as ^[, and 7F
            // becomes 3F, shown as ^?.
            out += static_cast<char>(value ^ 0x40);
        } else {
            out += glyphUtf8(value);
        }
    }
    return out;
}

// Gives the wording without the offset, which describe puts in front.
std::string what(const Problem& problem) {
    switch (problem.kind) {
        case ProblemKind::CodeCutShort: return "a code is cut short at the end of the file";
        case ProblemKind::LineTooWide: return "a line is wider than 80 columns";
        case ProblemKind::FullRowThenLineEnd: return "a line fills all 80 columns, so its line end adds an empty row";
        case ProblemKind::UnnamedControl: return "control byte " + hexByte(problem.value) + " that no rule names";
        case ProblemKind::UnknownHostCommand: return "unknown host command 0F " + hexByte(problem.value);
        case ProblemKind::UnknownAvatarCode: return "unknown AVATAR code 16 " + hexByte(problem.value);
        case ProblemKind::TooTallBeforePrompt:
            return "the screen is taller than " + std::to_string(problem.value) + " rows before its prompt";
        case ProblemKind::CursorOutside:
            return "cursor moved outside the screen (row " + std::to_string(problem.value) + ", column " +
                   std::to_string(problem.other) + ")";
        case ProblemKind::FillCountsControl: return "a fill code counts " + hexByte(problem.value);
        case ProblemKind::NotListed: return "more problems on this screen are not listed";
        // Here the value tells which command was met: its letter, or 2 for the force byte, which
        // falls to the default.
        case ProblemKind::HostCommandInText:
            switch (problem.value) {
                case 'F': return "host command in the text: exit file " + shown(problem.name);
                case 'O': return "host command in the text: log file " + shown(problem.name);
                case 'P': return "host command in the text: 0F 50";
                default: return "host command in the text: force byte 02";
            }
    }
    return "";
}
}  // namespace

// The name is read only for the two file commands; the other kinds have fixed wording.
std::string describe(const HostAction& action) {
    switch (action.kind) {
        case HostActionKind::ExitFile: return "exit file " + shown(action.name);
        case HostActionKind::LogFile: return "log file " + shown(action.name);
        case HostActionKind::Forced: return "forced";
        case HostActionKind::AsksMore: return "asks More [Y,n]";
        case HostActionKind::WaitsForEnter: return "waits for ENTER";
        case HostActionKind::EmptyAfterLastPrompt: return "empty, after the last prompt";
    }
    return "";
}

std::string describe(const Problem& problem) {
    // This entry stands for all the problems past the list's limit, so a single offset would
    // mislead.
    if (problem.kind == ProblemKind::NotListed) return what(problem);
    // A cursor problem at offset 40 with value 30 and other 5 reads "offset 40: cursor moved
    // outside the screen (row 30, column 5)".
    return "offset " + std::to_string(problem.offset) + ": " + what(problem);
}

}  // namespace tolmex::view
