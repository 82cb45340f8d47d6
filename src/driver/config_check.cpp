#include "driver/config_check.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "config/scanner.hpp"
#include "platform/file_names.hpp"
#include "textio/byte_stream.hpp"

namespace tolmex {

namespace {
Finding findingFor(const ScanNote& note) {
    FindingKind kind = FindingKind::LongLine;
    switch (note.hint) {
        case ScanHint::IndentedKeyword: kind = FindingKind::IndentedKeyword; break;
        case ScanHint::NumberWithJunk: kind = FindingKind::NumberWithJunk; break;
        case ScanHint::ColorWithMoreWords: kind = FindingKind::ColorWithMoreWords; break;
        case ScanHint::LongLine: kind = FindingKind::LongLine; break;
        case ScanHint::LabelRepeated: kind = FindingKind::LabelRepeated; break;
    }
    Finding finding;
    finding.line = note.line;
    finding.kind = kind;
    finding.word = note.word;
    finding.detail = note.detail;
    return finding;
}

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
    if (FileHandle source{std::fopen(path.c_str(), "rb")}) return;
    Finding finding = findingAt(scanned.section.sourceLine, FindingKind::SourceMissing, scanned, path);
    finding.systemError = errno;
    finding.others = otherCaseNames(path);
    findings.push_back(std::move(finding));
}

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
    if (error && error->problem != ScanProblem::MissingFileSpec) {
        // A line that stops several open sections is told once.
        const bool told = error->line != 0 && std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
                              return f.kind == FindingKind::ScanFailed && f.line == error->line;
                          });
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

bool isError(FindingKind kind) { return kind >= FindingKind::ScanFailed; }

ConfigCheck checkConfig(DosTextReader& config, const std::string& configPath) {
    ConfigCheck check;
    ScanNotes notes;
    const std::optional<ScannedSections> sections = scanAllSections(config, &notes);
    if (!sections) {
        check.readable = false;
        return check;
    }
    check.sections = sections->size();
    for (const ScanNote& note : notes) check.findings.push_back(findingFor(note));
    for (const ScannedSection& scanned : *sections) checkSection(scanned, *sections, configPath, check.findings);
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return check;
}

}  // namespace tolmex
