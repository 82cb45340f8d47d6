/*
 * Builds the texts the program shows, as strings; printing them is left to the callers. Nearly all
 * go through formatMessage, which fills the %s places of a fixed text. Failures start from a first
 * line chosen by the problem, to which a cause, names in another letter case or a colour
 * suggestion may be added. Notes on a finished run come from one table that serves both the full
 * report and the warnings alone. Findings of the config check reuse the scan errors' first lines,
 * so the two must keep the same form.
 */
#include "driver/messages.hpp"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "config/color_table.hpp"
#include "platform/system_words.hpp"
#include "textio/ascii.hpp"
#include "version.hpp"

namespace tolmex {

namespace {
// Fills each %s of `format` with the next of `values`, in order.
std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> values) {
    // The values are views: temporaries such as std::to_string(n) in the caller's list live until
    // the call is over, and the result holds copies.
    std::string result;
    auto value = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // With the values used up, a further %s is copied as it stands: "%s of %s" with only "2"
        // gives "2 of %s". Text put in is not searched again, so a file name that contains %s
        // comes out unchanged.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && value != values.end()) {
            result += *value++;
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

// A "... `%s' ..." message that shows a file name or label upper-cased.
std::string withUpperCasedName(std::string_view format, std::string_view name) {
    // Only the shown name changes; the caller's own name keeps its letter case for opening the
    // file.
    return formatMessage(format, {upperCased(name)});
}
}  // namespace

std::string messageFor(RunProblem problem, std::string_view name) {
    // Usage and NoConfigCheck do not use the name. The other texts have one %s each, and every
    // text ends its own line.
    switch (problem) {
        case RunProblem::Usage: return "Usage:\nTOLMEX [<source> <target>] <label> [config file]\n";
        case RunProblem::ConfigUnopenable: return withUpperCasedName("Can't open config file `%s'\n", name);
        case RunProblem::SourceUnopenable: return withUpperCasedName("Can't open source file `%s'\n", name);
        case RunProblem::TargetUnopenable: return withUpperCasedName("Can't open target file `%s'\n", name);
        case RunProblem::SourceUnreadable: return withUpperCasedName("Can't read source file `%s'\n", name);
        case RunProblem::TargetUnwritable: return withUpperCasedName("Can't write target file `%s'\n", name);
        case RunProblem::NoSections: return withUpperCasedName("No sections in `%s'\n", name);
        case RunProblem::SourceIsDisplayFile: return withUpperCasedName("Source file `%s' is a display file already\n", name);
        case RunProblem::SourceNotText: return withUpperCasedName("Source file `%s' is not a text file\n", name);
        case RunProblem::LogUnopenable: return withUpperCasedName("Can't open log file `%s'\n", name);
        case RunProblem::NoConfigCheck:
            return "No config check in this program (DOS leaves it no room): run tolmex --check on Linux or Windows\n";
    }
    // Reached only by a value that no case names; the message is then empty.
    return {};
}

namespace {
// The name is shown as given here, while the message's first line has it in upper case; on a
// system that tells the cases apart, this is the line that shows the name really used.
std::string causeLine(std::string_view name, std::string_view reason) { return formatMessage("  %s: %s\n", {name, reason}); }

// What the target's problem means to the sysop.
std::string_view targetReason(TargetProblem problem) {
    switch (problem) {
        // None leaves the switch for the empty view below, which messageFor takes as having no
        // cause to tell.
        case TargetProblem::None: break;
        case TargetProblem::ClosedDescriptor: return "the descriptor it names is not open";
        case TargetProblem::MissingFolder: return "No such file or directory (its folder is missing)";
        case TargetProblem::Directory: return "Is a directory";
        case TargetProblem::LinkLoop: return "Too many levels of symbolic links, or one that cannot be read";
        case TargetProblem::LinkRefused: return "a symbolic link that another user made in a folder others may write: not followed";
        case TargetProblem::NotWritable: return "not writable (read-only, or a FIFO that no one reads)";
        case TargetProblem::Locked: return "another run of yours held it longer than 60 seconds";
        case TargetProblem::OwnerNotKept: return "a new file could not be given its owner and group";
        case TargetProblem::HardLinked: return "it has other names (hard links), which would change with it";
        case TargetProblem::Wildcard: return "a name with * or ? names no one file";
        case TargetProblem::KeepsChanging: return "the name led to another file each time it was looked at";
        case TargetProblem::NoNewFile: return "no new file can be made in its folder, nor in your temporary folder";
        case TargetProblem::NoBackup: return "its old content cannot be kept while it is written in place";
        case TargetProblem::Changed: return "the name led to another file at the end: not replaced";
        case TargetProblem::InUse: return "in use by another program for 60 seconds: not replaced";
        case TargetProblem::WriteFailed: return "not every byte could be written (is the disk full?); the old file is kept";
    }
    return {};
}
}  // namespace

// Adds at most one cause line, the first that applies in the order tested, and then a line for
// each name in another letter case.
std::string messageFor(RunProblem problem, std::string_view name, const Cause& cause, const std::vector<std::string>& otherCase) {
    std::string message = messageFor(problem, name);
    // The system's own error goes first: when it is set, a TargetProblem set beside it is not
    // shown.
    if (cause.systemError != 0) {
        message += causeLine(name, std::strerror(cause.systemError));
    } else if (cause.configAsTarget) {
        message += causeLine(name, "it is the config file being read");
    } else if (cause.look.kind == SourceKind::DisplayFile) {
        message += causeLine(name, "it starts with the host's codes, as display files do; convert the text it was made from");
    } else if (cause.look.kind == SourceKind::Binary) {
        // Formatted twice: the format's name goes into the sentence, and the sentence then into
        // the cause line.
        message += causeLine(name, formatMessage("it starts as %s does", {cause.look.format}));
    } else if (const std::string_view reason = targetReason(cause.target); !reason.empty()) {
        message += causeLine(name, reason);
    }
    // These follow whatever the cause was, even none, and are not upper-cased, as the letter case
    // is what they have to show.
    for (const std::string& other : otherCase) message += formatMessage("  there is `%s', in another letter case\n", {other});
    return message;
}

namespace {
// For these problems the error's word is a colour name, so looking for similar names makes sense;
// a wrong TABS value, for one, must not get a colour suggested.
bool isColorProblem(ScanProblem problem) {
    return problem == ScanProblem::UnknownTextColor || problem == ScanProblem::UnknownPromptColor ||
           problem == ScanProblem::UnknownBlurbColor;
}

// "did you mean GRAY?", "did you mean LIGHTRED or LIGHTBLUE?"; empty when nothing is near.
std::string colorSuggestion(std::string_view name) {
    const std::vector<std::string> nearest = nearestColorNames(name);
    // Without this, an empty list would give "did you mean ?"; callers take the empty string as no
    // suggestion.
    if (nearest.empty()) return {};
    std::string names;
    // What goes before a name depends on its place. Of three, the second gets ", " (1 + 1 is not
    // 3) and the third " or " (2 + 1 is 3); of two, the second is already the last and gets " or
    // ".
    for (std::size_t i = 0; i < nearest.size(); ++i) names += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
    return formatMessage("did you mean %s?", {names});
}

// Declared ahead because messageFor uses it before its definition; both stand in the unnamed
// namespace and so are the same function.
std::string firstLineFor(const ScanError& error, std::string_view configPath);
}  // namespace

std::string messageFor(const ScanError& error, std::string_view configPath) {
    std::string message = firstLineFor(error, configPath);
    // For other problems the names are not searched at all. The suggestion gets a line of its own
    // here, while findingText puts it on the same line.
    if (const std::string suggestion = isColorProblem(error.problem) ? colorSuggestion(error.word) : std::string();
        !suggestion.empty()) {
        message += "  " + suggestion + "\n";
    }
    return message;
}

namespace {
// The text of each case ends in exactly one newline. findingText cuts off the last character
// without looking at it, so a new case must end the same way.
std::string firstLineFor(const ScanError& error, std::string_view configPath) {
    switch (error.problem) {
        case ScanProblem::Unreadable: return withUpperCasedName("Can't read config file `%s'\n", configPath);
        case ScanProblem::UnknownStatement: return withUpperCasedName("Unknown statement: `%s'\n", error.word);
        // Colour names are shown exactly as the config file wrote them.
        case ScanProblem::UnknownTextColor: return formatMessage("Unknown TextColor: `%s'\n", {error.word});
        case ScanProblem::UnknownPromptColor: return formatMessage("Unknown PromptColor: `%s'\n", {error.word});
        case ScanProblem::UnknownBlurbColor: return formatMessage("Unknown BlurbColor: `%s'\n", {error.word});
        case ScanProblem::UnknownCharset: return formatMessage("Unknown Charset: `%s'\n", {error.word});
        case ScanProblem::BadTabsValue: return formatMessage("Bad TABS value: `%s'\n", {error.word});
        case ScanProblem::BadPageLength: return formatMessage("Bad PAGELENGTH value: `%s'\n", {error.word});
        case ScanProblem::BadColorCodes: return formatMessage("Bad COLORCODES value: `%s'\n", {error.word});
        case ScanProblem::MissingStop: return "Missing STOP statement\n";
        case ScanProblem::LabelNotFound: return withUpperCasedName("Label `%s' not found\n", error.word);
        case ScanProblem::MissingColorSpec: return "Missing color spec\n";
        case ScanProblem::MissingFileSpec: return "Missing file spec\n";
    }
    return {};
}
}  // namespace

void FailedSections::add(std::string_view label) {
    // Tests the count before raising it, so the first label gets no comma: adding a and then b
    // leaves count 2 and labels "A, B".
    if (count++ > 0) labels += ", ";
    labels += upperCased(label);
}

std::string sectionsFailedMessage(const FailedSections& failed, std::size_t sections) {
    // With two failures among five sections: "Sections that failed: 2 of 5: A, B".
    return formatMessage("Sections that failed: %s of %s: %s\n", {std::to_string(failed.count), std::to_string(sections), failed.labels});
}

std::string sectionFailureMessage(std::string_view label, std::string_view message) {
    // The message is appended after the formatting, so a %s inside it is left alone. It brings its
    // own newline, and of a message with several lines only the first gets the section's name in
    // front.
    return withUpperCasedName("Section `%s': ", label) + std::string(message);
}

std::string helpText() {
    const SystemWords words = systemWords();
    // The three %s take the values in the order listed at the end. The TOLMEX variable comes
    // before MOLTAVE, as configPathFromEnvironment lets it win; moving a %s in the text means
    // moving its value too.
    return formatMessage("Usage:\n"
                         "  tolmex <label>\n"
                         "  tolmex <label> <config file>\n"
                         "  tolmex <source> <target> <label>\n"
                         "  tolmex <source> <target> <label> <config file>\n"
                         "  tolmex --all [<config file>]\n"
                         "  tolmex --check [<config file>]  (reports what the config file may not say as meant; converts nothing)\n"
                         "  tolmex -q | --quiet  (first, before any of the forms above: only failures are shown)\n"
                         "  tolmex --log <file>  (first too: what goes to standard error is also appended to <file>)\n"
                         "  tolmex --help | -h | --version\n"
                         "\n"
                         "Writes the display file of a bulletin-board host from a text file, as the config file's\n"
                         "section <label> says; --all does so for every section. Without a config file argument\n"
                         "the config file is %s, else %s, else tolmex.cfg. Names that do not start at the\n"
                         "root are taken from the current folder.\n"
                         "\n"
                         "The config file, every message and the exit status: %s.\n",
                         {words.tolmexVariable, words.moltaveVariable, words.manual});
}

// The date and time are those of compiling this source file: a build that recompiles only other
// files leaves them as they were.
std::string versionText() { return formatMessage("tolmex %s\nbuilt %s %s\n", {kVersion, __DATE__, __TIME__}); }

std::string bannerText() {
    return formatMessage("\nTolmex\nVersion %s - %s - %s\n\n", {kVersion, __DATE__, __TIME__});
}

namespace {
// Each note a sysop may want, in its fixed order; the warnings say that something may be lost.
std::string noteLines(const RunNotes& notes, bool warningsOnly, std::string_view section) {
    struct Note {
        bool applies;
        bool warning;
        std::string_view text;
        std::uint64_t count;  // shown after the text, unless the text stands alone
        bool counted;
    };
    const FilterCounts& counts = notes.counts;
    // A 1A early in a file is most likely a stray byte rather than its end.
    const bool strayEndMark = notes.bytesAfterEnd > notes.sourceSize / 2;
    // The order of the rows is the order of the report. For the 1A row, a source of 1000 bytes
    // with 501 after the mark gives a warning, with 500 only a note.
    const Note all[] = {
        // 80 columns and more take a second row on the caller's screen.
        {notes.blurbWidth > 79, false, "Blurb wider than 79 columns, shown on more than one row: ", notes.blurbWidth, true},
        {notes.utf8Sequences > 0, false, "UTF-8 characters read as PC bytes (no CHARSET statement): ", notes.utf8Sequences, true},
        {notes.windows1252Characters > 0, false,
         "Windows-1252 characters read as PC bytes (no CHARSET WINDOWS-1252 statement): ", notes.windows1252Characters, true},
        {counts.charset.notInPcSet > 0, false,
         "Characters not in the PC character set, written as `?': ", counts.charset.notInPcSet, true},
        {counts.charset.notUtf8 > 0, false, "Bytes that are not UTF-8, kept as they are: ", counts.charset.notUtf8, true},
        {counts.codesRemoved > 0, false, "Control bytes removed from the text: ", counts.codesRemoved, true},
        {notes.bytesAfterEnd > 0, strayEndMark, "Bytes after the end-of-file mark (1A), not read: ", notes.bytesAfterEnd, true},
        {notes.sourceEmpty, true, "Source is empty: the display file holds no text", 0, false},
        {notes.maxBlankDroppedAll, true, "MAXBLANK is below 0: every line of the source was dropped", 0, false},
    };
    // A note is followed by an empty line; the warnings stand a line each.
    std::string lines;
    for (const Note& note : all) {
        // Without warningsOnly the warnings are shown as well, among the other notes; with it,
        // only they remain.
        if (!note.applies || (warningsOnly && !note.warning)) continue;
        // A row that is not counted must have a text complete in itself, as its count of 0 is left
        // out; a counted text ends in ": " so that the number can follow.
        std::string line = std::string(note.text) + (note.counted ? std::to_string(note.count) : std::string()) + "\n";
        // Without a section the line stands as it is; with the section news it becomes "Section
        // `NEWS': Source is empty: ...".
        lines += section.empty() ? line : sectionFailureMessage(section, line);
        if (!warningsOnly) lines += "\n";
    }
    return lines;
}
}  // namespace

// The empty section name means that no line gets a section put before it.
std::string notesReport(const RunNotes& notes) { return noteLines(notes, false, {}); }

// Also returns an empty string when no warning applies, so a caller can print the result as it is.
std::string warningsReport(const RunNotes& notes, std::string_view section) { return noteLines(notes, true, section); }

namespace {

// Gives the text without line number, severity or newline, which findingMessage adds. Each kind
// reads only the fields that the finder filled for it.
std::string findingText(const Finding& f) {
    switch (f.kind) {
        case FindingKind::IndentedKeyword:
            return formatMessage("indented `%s' is read as a comment; a statement starts its line", {f.word});
        case FindingKind::NumberWithJunk: return formatMessage("MAXBLANK `%s' is read as %s", {f.word, f.detail});
        case FindingKind::ColorWithMoreWords: {
            // Tries whether the words were one name written with blanks: `a' followed by `b c'
            // becomes `a_b_c'. It is suggested only if attributeForName knows it; otherwise the
            // finding just says what is ignored.
            std::string joined = f.word + '_' + f.detail;
            for (char& c : joined) c = c == ' ' || c == '\t' ? '_' : c;
            const std::string text = formatMessage("`%s' is followed by `%s', which is ignored", {f.word, f.detail});
            return attributeForName(joined) ? text + formatMessage("; did you mean %s?", {upperCased(joined)}) : text;
        }
        case FindingKind::LongLine: return "line longer than 254 bytes: the rest is read as a line of its own";
        case FindingKind::LabelRepeated:
            return formatMessage(
                "label `%s' starts a second section (the first at line %s): its statements apply on top of the first's",
                {upperCased(f.word), f.detail});
        case FindingKind::ScanFailed: {
            // scanError must be set for this kind, as checkSection does. The path passed is empty
            // because findingMessage already starts the line with it.
            std::string text = firstLineFor(*f.scanError, {});
            // Takes off the newline, so that a suggestion can follow on the same line.
            text.pop_back();
            // Without a line of its own the error is reported at the section's start, so the label
            // is added to say which section is meant.
            if (f.scanError->line == 0) text = formatMessage("section `%s': %s", {upperCased(f.label), text});
            const std::string suggestion =
                isColorProblem(f.scanError->problem) ? colorSuggestion(f.scanError->word) : std::string();
            return suggestion.empty() ? text : text + "; " + suggestion;
        }
        case FindingKind::NoSource:
            return formatMessage("section `%s' has no SOURCE: only a run that names the files can use it", {upperCased(f.label)});
        case FindingKind::NoTarget:
            return formatMessage("section `%s' has no TARGET: only a run that names the files can use it", {upperCased(f.label)});
        // The names stay as written, not upper-cased: a difference in letter case may be the very
        // reason why the file was not found.
        case FindingKind::SourceMissing: {
            std::string text = formatMessage("SOURCE `%s': %s", {f.word, std::strerror(f.systemError)});
            for (const std::string& other : f.others) text += formatMessage("; there is `%s'", {other});
            return text;
        }
        case FindingKind::TargetFolderMissing: return formatMessage("TARGET `%s': no folder `%s'", {f.word, f.detail});
        case FindingKind::TargetIsConfig: return formatMessage("TARGET `%s' is the config file being read", {f.word});
        // The detail is a label here and is upper-cased like other labels, while the file name
        // before it is not.
        case FindingKind::TargetIsSource:
            return formatMessage("TARGET `%s' is the SOURCE of section `%s'", {f.word, upperCased(f.detail)});
    }
    return {};
}
}  // namespace

std::string findingMessage(const Finding& finding, std::string_view configPath) {
    // Gives, for example, "tolmex.cfg:12: warning: " and the finding's text. The path is not
    // upper-cased, unlike in checkSummary.
    return formatMessage("%s:%s: %s%s\n", {configPath, std::to_string(finding.line),
                                           isError(finding.kind) ? "error: " : "warning: ", findingText(finding)});
}

std::string checkSummary(std::string_view configPath, const ConfigCheck& check) {
    std::size_t errors = 0;
    for (const Finding& finding : check.findings) errors += isError(finding.kind) ? 1 : 0;
    // What is not an error is a warning, so the two add up to the findings: five with two errors
    // leave three warnings.
    const std::size_t warnings = check.findings.size() - errors;
    // Only a count of exactly 1 takes the singular; none reads "0 errors".
    return formatMessage("Checked `%s': %s %s, %s %s, %s %s\n",
                         {upperCased(configPath), std::to_string(check.sections), check.sections == 1 ? "section" : "sections",
                          std::to_string(errors), errors == 1 ? "error" : "errors", std::to_string(warnings),
                          warnings == 1 ? "warning" : "warnings"});
}

std::string scanningMessage(std::string_view configPath, std::string_view label) {
    // The second newline leaves an empty line between this and what is printed next.
    return formatMessage("Scanning `%s' for label `%s'\n\n", {upperCased(configPath), upperCased(label)});
}

std::string readingMessage(std::string_view sourcePath, std::string_view targetPath) {
    return formatMessage("Reading `%s', writing `%s'\n\n", {upperCased(sourcePath), upperCased(targetPath)});
}

}  // namespace tolmex
