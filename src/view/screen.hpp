#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tolmex::view {

inline constexpr int kColumns = 80;
// The rows a caller's screen shows text in (tolmex-view --rows, as PAGELENGTH in the config): the
// grid has one more, where the cursor waits after a full screen.
inline constexpr int kDefaultCallerRows = 24;
inline constexpr int kLeastCallerRows = 10;
inline constexpr int kMostCallerRows = 100;
inline constexpr int kRows = kDefaultCallerRows + 1;
// What 0C leaves behind on an AVATAR terminal: cyan on black.
inline constexpr unsigned char kClearAttribute = 0x03;
// Cells standing for bytes that no rule names: white on red.
inline constexpr unsigned char kMarkerAttribute = 0x4F;
// Bit 7 of an attribute: the cell blinks.
inline constexpr unsigned char kBlinkBit = 0x80;

struct Cell {
    unsigned char glyph = ' ';
    unsigned char attribute = kClearAttribute;
    bool operator==(const Cell&) const = default;
};

enum class ProblemKind {
    CodeCutShort,        // the file ends inside a code
    LineTooWide,         // more than 80 columns printed without a line end
    FullRowThenLineEnd,  // exactly 80 columns, then a line end: the terminal shows an empty row
    UnnamedControl,      // a control byte that no rule names; `value` is the byte
    UnknownHostCommand,  // 0F followed by `value`
    UnknownAvatarCode,   // 16 followed by `value`
    TooTallBeforePrompt, // the prompt starts below the caller's last row (24)
    CursorOutside,       // 16 08 to row `value`, column `other`
    FillCountsControl,   // a 19 code whose count is `value` (0A, 10 or 1A)
    HostCommandInText,   // after the header: 0F `value` ('F', 'O', 'P') or the force byte (value 2); `name`
    NotListed,           // more problems on the screen than are listed
};

// Problems are kept as plain values and put into words only when shown.
struct Problem {
    std::uint64_t offset = 0;  // of the byte that showed it
    ProblemKind kind = ProblemKind::CodeCutShort;
    int value = 0;
    int other = 0;
    std::string name;  // the file a host command names
};

// "offset 12: control byte 07 that no rule names"
std::string describe(const Problem& problem);

// What the host does on a screen, besides showing it; worded only where it is shown.
enum class HostActionKind {
    ExitFile,              // 0F F: `name`
    LogFile,               // 0F O: `name`
    Forced,                // the force byte 02
    AsksMore,              // a prompt whose keys begin with YN
    WaitsForEnter,         // any other prompt
    EmptyAfterLastPrompt,  // the cleared screen a file ending with a full page leaves
};

struct HostAction {
    HostActionKind kind = HostActionKind::Forced;
    std::string name;  // the file an exit or log file command names
    bool operator==(const HostAction&) const = default;
};

// "asks More [Y,n]", "exit file MENU"
std::string describe(const HostAction& action);

// One screen as a caller sees it when the host stops or clears it, with what the host does.
struct Screen {
    std::uint64_t number = 0;  // counted from 1
    int rows = kRows;  // of the grid
    std::vector<Cell> cells = std::vector<Cell>(kColumns * kRows);
    std::uint64_t lines = 0;  // line feeds decoded on this screen
    std::vector<HostAction> actions;
    std::vector<Problem> problems;
    // Where the cursor stood when the host's prompt began waiting; -1 without a prompt.
    int promptRow = -1;
    int promptColumn = -1;
    // The screen the host leaves cleared after the file's last prompt.
    bool emptyAfterLastPrompt = false;

    Cell& at(int row, int column) { return cells[static_cast<std::size_t>(row * kColumns + column)]; }
    const Cell& at(int row, int column) const { return cells[static_cast<std::size_t>(row * kColumns + column)]; }
};

struct DisplayStats {
    std::uint64_t screens = 0;
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
    std::uint64_t problems = 0;
    std::uint64_t avatarCodes = 0;  // colour, cursor and repeat codes after the header
};

}  // namespace tolmex::view
