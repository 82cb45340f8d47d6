#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/scan_error.hpp"
#include "driver/config_check.hpp"
#include "driver/source_guard.hpp"
#include "platform/target_file.hpp"
#include "textio/source_filter.hpp"

namespace tolmex {

// Every text the user reads is worded here.

// What can stop a run outside the config scan.
enum class RunProblem {
    Usage,
    ConfigUnopenable,
    SourceUnopenable,
    TargetUnopenable,
    SourceUnreadable,
    TargetUnwritable,
    NoSections,        // name: the config file
    SourceIsDisplayFile,
    SourceNotText,
    NoConfigCheck,     // --check in a program built without it (DOS)
    LogUnopenable,     // --log FILE
};

// The message for a problem; `name` is the file concerned, shown upper-cased.
std::string messageFor(RunProblem problem, std::string_view name = {});
// The message for a config problem; `configPath` names the file for a read error.
std::string messageFor(const ScanError& error, std::string_view configPath);

// Why a file could not be had or written, where the system or tolmex knows it.
struct Cause {
    int systemError = 0;                       // errno of the call that failed
    TargetProblem target = TargetProblem::None;  // what the target's opening or commit found
    SourceLook look;                           // a source that is no text
    bool configAsTarget = false;               // the target is the config file being read
};

inline Cause systemCause(int systemError) {
    Cause cause;
    cause.systemError = systemError;
    return cause;
}
inline Cause targetCause(TargetProblem problem, int systemError = 0) {
    Cause cause;
    cause.target = problem;
    cause.systemError = systemError;
    return cause;
}
inline Cause lookCause(const SourceLook& look) {
    Cause cause;
    cause.look = look;
    return cause;
}
inline Cause configAsTargetCause() {
    Cause cause;
    cause.configAsTarget = true;
    return cause;
}

// The message for a failure on the file `name`: its first line as ever, then each cause line,
// indented two spaces, with the name as given; last the files in its folder whose names differ
// from it only in letter case.
std::string messageFor(RunProblem problem, std::string_view name, const Cause& cause,
                       const std::vector<std::string>& otherCase = {});

// --check's line for one finding, "FILE:LINE: " first, and its summary, the last line.
std::string findingMessage(const Finding& finding, std::string_view configPath);
std::string checkSummary(std::string_view configPath, const ConfigCheck& check);

// The sections of an --all run that failed, as its summary names them: a few bytes a label.
struct FailedSections {
    std::size_t count = 0;
    std::string labels;  // in capitals, ", " between them
    void add(std::string_view label);
};

// --all's summary: "Sections that failed: 2 of 5: MISSING, BADCOLOUR".
std::string sectionsFailedMessage(const FailedSections& failed, std::size_t sections);
// A failed section's message under --quiet: "Section `LABEL': " and the message.
std::string sectionFailureMessage(std::string_view label, std::string_view message);

std::string bannerText();
// What --help and --version print on standard output.
std::string helpText();
std::string versionText();
// What a sysop would want to know of a run that succeeded, each note only where it applies.
struct RunNotes {
    std::size_t blurbWidth = 0;  // the blurb's, as written
    std::uint64_t utf8Sequences = 0;  // UTF-8 characters taken as PC bytes without CHARSET
    std::uint64_t windows1252Characters = 0;  // Windows-1252 ones, likewise
    FilterCounts counts;         // what the source's filters met
    std::uint64_t bytesAfterEnd = 0;  // in a regular file, after the 1A that ended the data
    std::uint64_t sourceSize = 0;     // of such a file
    bool sourceEmpty = false;
    bool maxBlankDroppedAll = false;  // MAXBLANK below 0 dropped every line
};
// The notes, each on a line of its own followed by an empty one; empty if none applies.
std::string notesReport(const RunNotes& notes);
// What --quiet still tells of a run that succeeded: only that something may be lost, a line
// each; under --all each after ``Section `LABEL': ``.
std::string warningsReport(const RunNotes& notes, std::string_view section = {});
std::string scanningMessage(std::string_view configPath, std::string_view label);
std::string readingMessage(std::string_view sourcePath, std::string_view targetPath);

inline constexpr std::string_view kBufferWarning = "Can't malloc() I/O buffers\n\n";
inline constexpr std::string_view kCompletionMessage = "Processing complete - Thanks for using Tolmex!\n";

}  // namespace tolmex
