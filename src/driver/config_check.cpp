/*
 * Checks a config file in two stages that fill one list of findings. While scanAllSections reads
 * the file, FindingWatcher notes the lines that may not say what was meant; then checkSection
 * looks at each scanned section's error, or at its source and target files. The list is sorted by
 * line at the end, so the stages need not add in line order.
 */
#include "driver/config_check.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "config/scanner.hpp"
#include "config/tokens.hpp"
#include "platform/file_names.hpp"
#include "textio/byte_stream.hpp"

namespace tolmex {

namespace {
// Makes the warnings of what the scan read, a finding a line and kind.
class FindingWatcher final : public ScanWatcher {
public:
    // Holds a reference, so the list must outlive the watcher; checkConfig declares it first.
    explicit FindingWatcher(std::vector<Finding>& findings) : findings_(findings) {}

    void lineRead(const ConfigLine& line, bool counts) override {
        // A continuation without text is passed over, as it leaves nothing to be read as a line of
        // its own.
        if (line.continued && !line.text.empty()) add(line.number, FindingKind::LongLine);
        // An indented line is a comment; one that starts with a keyword was likely meant as a statement.
        const bool indented = !line.text.empty() && (line.text[0] == ' ' || line.text[0] == '\t');
        if (!counts || !indented) return;
        TokenCursor words(line.text);
        const std::string_view first = words.nextToken();
        if (isKeyword(first)) add(line.number, FindingKind::IndentedKeyword, first);
    }
    void numberWithJunk(std::size_t line, std::string_view argument, int value) override {
        add(line, FindingKind::NumberWithJunk, argument, std::to_string(value));
    }
    void colourWithMoreWords(std::size_t line, std::string_view colour, std::string_view words) override {
        add(line, FindingKind::ColorWithMoreWords, colour, words);
    }
    void labelRepeated(std::size_t line, std::string_view label, std::size_t firstLine) override {
        add(line, FindingKind::LabelRepeated, label, std::to_string(firstLine));
    }

private:
    // A line applied to several open sections is told once.
    void add(std::size_t line, FindingKind kind, std::string_view word = {}, std::string_view detail = {}) {
        // Only the last finding is compared, which is enough for repeats that come one after
        // another. The word is not compared: a second finding of the same kind on the same line is
        // dropped even if its word differs.
        if (!findings_.empty() && findings_.back().line == line && findings_.back().kind == kind) return;
        Finding finding;
        finding.line = line;
        finding.kind = kind;
        // Copies the views' characters, so the finding does not depend on the line they point
        // into.
        finding.word = word;
        finding.detail = detail;
        findings_.push_back(std::move(finding));
    }

    std::vector<Finding>& findings_;
};

Finding findingAt(std::size_t line, FindingKind kind, const ScannedSection& scanned, std::string word = {}) {
    Finding finding;
    finding.line = line != 0 ? line : scanned.startLine;
    finding.kind = kind;
    finding.label = scanned.label;
    finding.word = std::move(word);
    return finding;
}

void checkSource(const ScannedSection& scanned, std::vector<Finding>& findings) {
    const std::string& path = scanned.section.sourcePath;
    if (FileHandle source{openForReading(path)}) return;
    Finding finding = findingAt(scanned.section.sourceLine, FindingKind::SourceMissing, scanned, path);
    finding.systemError = errno;
    finding.others = otherCaseNames(path);
    findings.push_back(std::move(finding));
}

// Adds at most one finding for a target: each test that fails returns, so a missing folder hides
// the later comparisons.
void checkTarget(const ScannedSection& scanned, const ScannedSections& all, const std::string& configPath,
                 std::vector<Finding>& findings) {
    const std::string& path = scanned.section.targetPath;
    const std::size_t line = scanned.section.targetLine;
    if (!holdingFolderExists(path)) {
        Finding finding = findingAt(line, FindingKind::TargetFolderMissing, scanned, path);
        finding.detail = holdingFolder(path);
        findings.push_back(std::move(finding));
        return;
    }
    if (sameFile(path, configPath)) {
        findings.push_back(findingAt(line, FindingKind::TargetIsConfig, scanned, path));
        return;
    }
    // Its own source may be its target: the text is read whole before the target is replaced.
    for (const ScannedSection& other : all) {
        // The section itself is known by its address, not its label, so `scanned` must be an
        // element of `all` and not a copy.
        if (&other == &scanned || other.section.sourcePath.empty() || !sameFile(path, other.section.sourcePath)) continue;
        Finding finding = findingAt(line, FindingKind::TargetIsSource, scanned, path);
        finding.detail = other.label;
        findings.push_back(std::move(finding));
        return;
    }
}

void checkSection(const ScannedSection& scanned, const ScannedSections& all, const std::string& configPath,
                  std::vector<Finding>& findings) {
    const std::optional<ScanError>& error = scanned.outcome.error;
    // MissingFileSpec goes on to the tests below, which tell apart whether the source, the target
    // or both are missing. With another error the files are not looked at.
    if (error && error->problem != ScanProblem::MissingFileSpec) {
        // A line that stops several open sections is told once.
        const bool told = error->line != 0 && std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
                              return f.kind == FindingKind::ScanFailed && f.line == error->line;
                          });
        // An error without a line (0) is never taken as told, so each section reports its own.
        if (told) return;
        Finding finding = findingAt(error->line, FindingKind::ScanFailed, scanned);
        finding.scanError = error;
        findings.push_back(std::move(finding));
        return;
    }
    const Section& section = scanned.section;
    if (section.sourcePath.empty()) {
        findings.push_back(findingAt(0, FindingKind::NoSource, scanned));
    } else {
        checkSource(scanned, findings);
    }
    if (section.targetPath.empty()) {
        findings.push_back(findingAt(0, FindingKind::NoTarget, scanned));
    } else {
        checkTarget(scanned, all, configPath, findings);
    }
}
}  // namespace

// Rests on the order of the enum: a new warning must stand before ScanFailed, a new error after
// it.
bool isError(FindingKind kind) { return kind >= FindingKind::ScanFailed; }

ConfigCheck checkConfig(DosTextReader& config, const std::string& configPath) {
    ConfigCheck check;
    FindingWatcher watcher(check.findings);
    const std::optional<ScannedSections> sections = scanAllSections(config, &watcher);
    // Warnings gathered before the reading failed stay in the result, unsorted.
    if (!sections) {
        check.readable = false;
        return check;
    }
    check.sections = sections->size();
    for (const ScannedSection& scanned : *sections) checkSection(scanned, *sections, configPath, check.findings);
    // Stable, so findings on one line keep the order they were added in: the scan's warnings come
    // before the errors of the section checks.
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return check;
}

}  // namespace tolmex
