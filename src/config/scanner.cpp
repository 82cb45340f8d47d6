#include "config/scanner.hpp"

#include "config/color_statements.hpp"
#include "config/tokens.hpp"

namespace tolmex {

namespace {
constexpr std::string_view kBlockName = "tolmex";

struct ScanState {
    bool inBlock = false;
    bool inSection = false;
    bool labelFound = false;
    bool noColor = false;  // applied once the whole file is read
};

// A line starting with a separator (or empty: it held only its line feed or began with 00) is a comment.
bool isSkipped(std::string_view line) {
    return line.empty() || line[0] == ' ' || line[0] == ';' || line[0] == '%' || line[0] == '\t';
}

std::string centred(std::string_view text) {
    const std::size_t spaces = text.size() < kTextWidth ? (kTextWidth - text.size()) / 2 : 0;
    std::string blurb(spaces, ' ');
    blurb += text;
    return blurb;
}

// Applies one line's statement; the first rule whose keyword and condition hold wins.
ScanOutcome applyLine(std::string_view line, const SectionQuery& query, ScanState& state, Section& section) {
    TokenCursor cursor(line);
    const std::string_view keyword = cursor.nextToken();
    const auto is = [&](std::string_view word) { return sameWord(keyword, word); };
    DisplaySettings& display = section.display;

    if (is("BEGIN")) {
        if (sameWord(cursor.nextToken(), kBlockName)) state.inBlock = true;
    } else if (is("END") && state.inBlock) {
        if (sameWord(cursor.nextToken(), kBlockName)) state.inBlock = false;
    } else if (is("START") && state.inBlock) {
        if (sameWord(cursor.nextToken(), query.label)) state.inSection = state.labelFound = true;
    } else if (!state.inSection) {
        // Everything else outside the section is ignored, misspelt statements included.
    } else if (is("STOP")) {
        if (sameWord(cursor.nextToken(), query.label)) state.inSection = false;
    } else if (is("SOURCE")) {
        if (!query.filesFromCommandLine) section.sourcePath = cursor.nextToken();
    } else if (is("TARGET")) {
        if (!query.filesFromCommandLine) section.targetPath = cursor.nextToken();
    } else if (is("NOCOLOR")) {
        state.noColor = true;
    } else if (is("TEXTCOLOR")) {
        return applyTextColor(cursor.nextToken(), display);
    } else if (is("PROMPTCOLOR")) {
        return applyPromptColor(cursor.nextToken(), display);
    } else if (is("BLINK")) {
        display.blinkCode = "\x16\x02";
    } else if (is("ENTER")) {
        display.pagePrompt = kEnterPrompt;
    } else if (is("FORCE")) {
        display.startWithForceByte = true;
        display.pagePrompt = kEnterPrompt;
    } else if (is("BLURBTEXT")) {
        display.blurb = centred(cursor.nextText());
    } else if (is("BLURBCOLOR")) {
        return applyBlurbColor(cursor.nextToken(), display);
    } else if (is("BLURBREPEAT")) {
        display.blurbRepeat = true;
    } else if (is("BLURBDEFER")) {
        display.blurbDefer = true;
    } else if (is("EXITFILE")) {
        display.exitFileCommand = std::string("\x0F" "F") += cursor.nextToken();
    } else if (is("MAXBLANK")) {
        display.maxBlank = parseMaxBlank(cursor.nextToken());
    } else if (is("LOGFILE")) {
        display.logFileCommand = std::string("\x0F" "O") += cursor.nextToken();
    } else {
        return ScanOutcome::failure(ScanProblem::UnknownStatement, std::string(keyword));
    }
    return ScanOutcome::success();
}

// The checks and completions made once the file is read, in their fixed order.
ScanOutcome finishScan(const ScanState& state, const SectionQuery& query, Section& section) {
    DisplaySettings& display = section.display;
    if (state.inSection) return ScanOutcome::failure(ScanProblem::MissingStop);
    if (!state.labelFound) return ScanOutcome::failure(ScanProblem::LabelNotFound, std::string(query.label));
    if (!state.noColor && (display.textColor.empty() || display.promptColor.empty())) {
        return ScanOutcome::failure(ScanProblem::MissingColorSpec);
    }
    if (state.noColor) {
        display.textColor.clear();
        display.promptColor.clear();
        display.blurbColor.clear();
    }
    if (section.sourcePath.empty() || section.targetPath.empty()) return ScanOutcome::failure(ScanProblem::MissingFileSpec);
    if (display.blurb.empty()) display.blurbRepeat = display.blurbDefer = false;
    if (display.blurbDefer && !display.blurbRepeat) display.blurbRepeat = true;
    return ScanOutcome::success();
}
}  // namespace

ScanOutcome scanConfig(DosTextReader& config, const SectionQuery& query, Section& section) {
    ScanState state;
    std::string_view line;
    for (;;) {
        const ReadResult result = config.readLine(line);
        if (result == ReadResult::End) break;
        if (result == ReadResult::Error) return ScanOutcome::failure(ScanProblem::Unreadable);
        if (isSkipped(line)) continue;
        ScanOutcome applied = applyLine(line, query, state, section);
        if (!applied.succeeded()) return applied;
    }
    return finishScan(state, query, section);
}

}  // namespace tolmex
