#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "config/scan_error.hpp"
#include "textio/text_reader.hpp"

namespace tolmex {

// What --check finds in a config file, line by line.
enum class FindingKind {
    // Warnings: the runs go on, though perhaps not as the sysop meant.
    IndentedKeyword,     // word: the keyword
    NumberWithJunk,      // word: the argument; detail: the number it is read as
    ColorWithMoreWords,  // word: the colour; detail: the words after it
    LongLine,
    LabelRepeated,       // word: the label; detail: the line of its first START
    // Errors: a run of the section fails, or writes where it must not.
    ScanFailed,           // scanError: what stops the section's run
    NoSource,             // label: the section
    NoTarget,
    SourceMissing,        // word: the name; systemError; others: names in another letter case
    TargetFolderMissing,  // word: the name; detail: the folder
    TargetIsConfig,       // word: the name
    TargetIsSource,       // word: the name; detail: the section it is the source of
};

bool isError(FindingKind kind);

struct Finding {
    std::size_t line = 0;
    FindingKind kind = FindingKind::LongLine;
    std::string label;  // the section concerned, where there is one
    std::string word;
    std::string detail;
    int systemError = 0;
    std::vector<std::string> others;
    std::optional<ScanError> scanError;
};

struct ConfigCheck {
    bool readable = true;
    std::size_t sections = 0;
    std::vector<Finding> findings;  // in the order of their lines
};

// Reads the config file once as --all would, and looks at every section's files as a run
// would find them, relative to the current folder; nothing is converted or written.
ConfigCheck checkConfig(DosTextReader& config, const std::string& configPath);

}  // namespace tolmex
