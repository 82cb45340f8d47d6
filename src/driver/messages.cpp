/*
 * Builds the texts shown to the user and returns them as strings; nothing here prints. Fixed texts
 * are returned as they stand, while the others go through formatMessage, which fills placeholders
 * in order. File names, labels and unknown statements are upper-cased on the way, but colour,
 * charset and tab values keep the spelling of the config file. No state is kept between calls.
 */
#include "driver/messages.hpp"

#include <initializer_list>

#include "textio/ascii.hpp"
#include "version.hpp"

namespace tolmex {

namespace {
// Fills each %s of `format` with the next of `values`, in order.
std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> values) {
    // Inserted values are not scanned again, so a file name that itself contains %s is shown
    // literally. Once the values are used up, a further %s is copied as text, and a lone % at the
    // end is kept because the next character is looked at only if there is one. Values beyond the
    // last %s are ignored.
    std::string result;
    auto value = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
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
    // The upper-cased temporary lives until the full expression ends, so the view of it in the
    // list stays valid while formatMessage copies from it.
    return formatMessage(format, {upperCased(name)});
}
}  // namespace

std::string messageFor(RunProblem problem, std::string_view name) {
    switch (problem) {
        case RunProblem::Usage: return "Usage:\nTOLMEX [<source> <target>] <label> [config file]\n";
        case RunProblem::ConfigUnopenable: return withUpperCasedName("Can't open config file `%s'\n", name);
        case RunProblem::SourceUnopenable: return withUpperCasedName("Can't open source file `%s'\n", name);
        case RunProblem::TargetUnopenable: return withUpperCasedName("Can't open target file `%s'\n", name);
        case RunProblem::SourceUnreadable: return withUpperCasedName("Can't read source file `%s'\n", name);
        case RunProblem::TargetUnwritable: return withUpperCasedName("Can't write target file `%s'\n", name);
        case RunProblem::NoSections: return withUpperCasedName("No sections in `%s'\n", name);
    }
    // A value that matches no case gives an empty message.
    return {};
}

std::string messageFor(const ScanError& error, std::string_view configPath) {
    switch (error.problem) {
        // Only this case shows the config path. The other messages with a placeholder show
        // error.word, which holds the statement, value or label concerned.
        case ScanProblem::Unreadable: return withUpperCasedName("Can't read config file `%s'\n", configPath);
        case ScanProblem::UnknownStatement: return withUpperCasedName("Unknown statement: `%s'\n", error.word);
        // Colour names are shown exactly as the config file wrote them.
        case ScanProblem::UnknownTextColor: return formatMessage("Unknown TextColor: `%s'\n", {error.word});
        case ScanProblem::UnknownPromptColor: return formatMessage("Unknown PromptColor: `%s'\n", {error.word});
        case ScanProblem::UnknownBlurbColor: return formatMessage("Unknown BlurbColor: `%s'\n", {error.word});
        case ScanProblem::UnknownCharset: return formatMessage("Unknown Charset: `%s'\n", {error.word});
        case ScanProblem::BadTabsValue: return formatMessage("Bad TABS value: `%s'\n", {error.word});
        case ScanProblem::MissingStop: return "Missing STOP statement\n";
        case ScanProblem::LabelNotFound: return withUpperCasedName("Label `%s' not found\n", error.word);
        case ScanProblem::MissingColorSpec: return "Missing color spec\n";
        case ScanProblem::MissingFileSpec: return "Missing file spec\n";
    }
    return {};
}

std::string sectionsFailedMessage(const std::vector<std::string>& failedLabels, std::size_t sections) {
    std::string labels;
    // The separator goes before each label once the list has text, so none trails at the end.
    for (const std::string& label : failedLabels) labels += (labels.empty() ? "" : ", ") + upperCased(label);
    // With failed labels news and Files out of 5 sections this reads "Sections that failed: 2 of
    // 5: NEWS, FILES".
    return formatMessage("Sections that failed: %s of %s: %s\n",
                         {std::to_string(failedLabels.size()), std::to_string(sections), labels});
}

std::string sectionFailureMessage(std::string_view label, std::string_view message) {
    // The prefix has no line feed of its own, since the message that follows brings one: label
    // news and a missing STOP give "Section `NEWS': Missing STOP statement". Appending the message
    // after formatting also keeps any %s in it untouched.
    return withUpperCasedName("Section `%s': ", label) + std::string(message);
}

// These forms and the order of the environment variables repeat what parseCommandLine and
// configPathFromEnvironment do, so a change there needs one here too.
std::string helpText() {
    return "Usage:\n"
           "  tolmex <label>\n"
           "  tolmex <label> <config file>\n"
           "  tolmex <source> <target> <label>\n"
           "  tolmex <source> <target> <label> <config file>\n"
           "  tolmex --all [<config file>]\n"
           "  tolmex -q | --quiet  (first, before any of the forms above: only failures are shown)\n"
           "  tolmex --help | -h | --version\n"
           "\n"
           "Writes the display file of a bulletin-board host from a text file, as the config file's\n"
           "section <label> says; --all does so for every section. Without a config file argument\n"
           "the config file is $TOLMEX, else $MOLTAVE, else tolmex.cfg.\n"
           "\n"
           "The config file, every message and the exit status: man tolmex, man tolmex.cfg.\n";
}

// The date and time are those at which this source file was compiled, so rebuilding only other
// files leaves them unchanged.
std::string versionText() { return formatMessage("tolmex %s\nbuilt %s %s\n", {kVersion, __DATE__, __TIME__}); }

std::string bannerText() {
    return formatMessage("\nTolmex\nVersion %s - %s - %s\n\n", {kVersion, __DATE__, __TIME__});
}

// Each note ends with an empty line, so any selection of them can be joined without separators.
// With nothing to note the report is an empty string.
std::string notesReport(const RunNotes& notes) {
    std::string report;
    // 80 columns and more take a second row on the caller's screen.
    if (notes.blurbWidth > 79) {
        report += formatMessage("Blurb wider than 79 columns, shown on more than one row: %s\n\n", {std::to_string(notes.blurbWidth)});
    }
    if (notes.utf8Sequences > 0) {
        report += formatMessage("UTF-8 characters read as PC bytes (no CHARSET statement): %s\n\n",
                                {std::to_string(notes.utf8Sequences)});
    }
    const FilterCounts& counts = notes.counts;
    if (counts.charset.notInPcSet > 0) {
        report += formatMessage("Characters not in the PC character set, written as `?': %s\n\n",
                                {std::to_string(counts.charset.notInPcSet)});
    }
    if (counts.charset.notUtf8 > 0) {
        report += formatMessage("Bytes that are not UTF-8, kept as they are: %s\n\n", {std::to_string(counts.charset.notUtf8)});
    }
    if (counts.codesRemoved > 0) {
        report += formatMessage("Control bytes removed from the text: %s\n\n", {std::to_string(counts.codesRemoved)});
    }
    if (notes.bytesAfterEnd > 0) {
        report += formatMessage("Bytes after the end-of-file mark (1A), not read: %s\n\n", {std::to_string(notes.bytesAfterEnd)});
    }
    if (notes.sourceEmpty) report += "Source is empty: the display file holds no text\n\n";
    return report;
}

// Upper-casing applies to the copies shown here, and the caller's path and label keep their case.
std::string scanningMessage(std::string_view configPath, std::string_view label) {
    return formatMessage("Scanning `%s' for label `%s'\n\n", {upperCased(configPath), upperCased(label)});
}

std::string readingMessage(std::string_view sourcePath, std::string_view targetPath) {
    return formatMessage("Reading `%s', writing `%s'\n\n", {upperCased(sourcePath), upperCased(targetPath)});
}

}  // namespace tolmex
