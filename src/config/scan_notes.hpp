#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tolmex {

// What a scan reads in a way the sysop may not have meant, though no run stops for it. Only
// the config check asks for them; the driver words each one.
enum class ScanHint {
    IndentedKeyword,     // word: the keyword of an indented line, which is a comment
    NumberWithJunk,      // word: the MAXBLANK argument; detail: the number it is read as
    ColorWithMoreWords,  // word: the colour; detail: the words after it, ignored
    LongLine,            // the line is longer than one read: its rest is read as a line of its own
    LabelRepeated,       // word: the label; detail: the line of its first START
};

struct ScanNote {
    std::size_t line = 0;
    ScanHint hint;
    std::string word;
    std::string detail;
};

using ScanNotes = std::vector<ScanNote>;

}  // namespace tolmex
