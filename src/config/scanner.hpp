#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "config/scan_error.hpp"
#include "config/scan_watcher.hpp"
#include "config/section.hpp"
#include "config/tokens.hpp"
#include "textio/text_reader.hpp"

namespace tolmex {

// One label's scan as it goes through the file; whether the lines stand in the program's block
// is the same for every label and kept apart.
struct ScanState {
    bool inSection = false;
    bool labelFound = false;
    // Applied once the whole file is read: the blurb is decoded by the section's charset,
    // wherever CHARSET stands.
    bool noColor = false;
    bool blurbGiven = false;
    bool blurbInUtf8 = false;  // written in a config file that starts with the UTF-8 mark
    std::string blurbText;
};

// Applies one line to the scan for `query.label`: BEGIN and END of the block first (followed in
// `inBlock`), then the statement its keyword names, where that statement counts. Inside the
// section, a word that counts nowhere there is refused.
ScanOutcome applyConfigLine(const ConfigLine& line, const SectionQuery& query, bool& inBlock, ScanState& state, Section& section,
                            ScanWatcher* watcher = nullptr);

// The checks and completions made once the file is read, in their fixed order.
ScanOutcome finishScan(const ScanState& state, const SectionQuery& query, Section& section);

// Reads the config file to its end and applies every section named by `query.label` inside the
// "tolmex" block to `section`, then makes the end-of-scan checks and completions. Stops at the
// first bad statement or read error.
ScanOutcome scanConfig(DosTextReader& config, const SectionQuery& query, Section& section);

// One section of the config file, scanned for --all.
struct ScannedSection {
    std::string label;  // as first written
    ScanOutcome outcome;
    Section section;
    std::size_t startLine = 0;  // of its first START
};

// In a deque, so that growing never needs the old and the new room at once (DOS has little).
using ScannedSections = std::deque<ScannedSection>;

// The labels that a START inside the block names, each once whatever its letter case, as first
// written and in the order they first appear, one a line; nothing on a read error. Each scanned
// alone with scanConfig gives what scanAllSections gives for it, in a little memory.
std::optional<std::string> sectionLabels(DosTextReader& config);

// Reads the config file once and scans every section that a START inside the block names, each
// exactly as scanConfig would for its label alone, in the order the labels first appear (each
// once, whatever its letter case). Nothing on a read error. A `watcher` is told what the scan
// read in a way the sysop may not have meant, in the order of the lines.
std::optional<ScannedSections> scanAllSections(DosTextReader& config, ScanWatcher* watcher = nullptr);

}  // namespace tolmex
