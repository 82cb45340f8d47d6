#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace tolmex {

// What can stop a config scan. The driver words each one for the user.
enum class ScanProblem {
    Unreadable,
    UnknownStatement,  // word: the keyword
    UnknownTextColor,  // word: the name as written
    UnknownPromptColor,
    UnknownBlurbColor,
    UnknownCharset,    // word: the name as written
    BadTabsValue,      // word: the value as written
    BadPageLength,     // word: the value as written
    BadColorCodes,     // word: the kind as written
    MissingStop,
    LabelNotFound,  // word: the label
    MissingColorSpec,
    MissingFileSpec,
};

struct ScanError {
    ScanProblem problem;
    std::string word;  // the word concerned, where the problem has one
    std::size_t line = 0;  // the config file's line that stopped the scan; 0 for the end-of-scan checks
};

// A scan step's result: nothing, or the first problem met.
struct ScanOutcome {
    std::optional<ScanError> error;

    static ScanOutcome success() { return {}; }
    static ScanOutcome failure(ScanProblem problem, std::string word = {}) { return {ScanError{problem, std::move(word)}}; }
    bool succeeded() const { return !error.has_value(); }
};

}  // namespace tolmex
