#include "config/scanner.hpp"

#include <unordered_map>

#include "config/color_statements.hpp"
#include "config/tokens.hpp"
#include "textio/ascii.hpp"
#include "textio/utf8_decoder.hpp"

namespace tolmex {

namespace {
// One label's scan; whether the lines stand in the program's block is the same for every label
// and kept apart.
struct ScanState {
    bool inSection = false;
    bool labelFound = false;
    // Applied once the whole file is read: the blurb is decoded by the section's charset,
    // wherever CHARSET stands.
    bool noColor = false;
    bool blurbGiven = false;
    std::string blurbText;
};

std::optional<Charset> charsetNamed(std::string_view name) {
    if (sameWord(name, "UTF-8") || sameWord(name, "UTF8")) return Charset::Utf8;
    if (sameWord(name, "CP437")) return Charset::Cp437;
    return std::nullopt;
}

// TABS takes 1 to 79, in decimal digits only.
std::optional<int> tabStopFrom(std::string_view value) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    int stop = 0;
    for (const char digit : value) {
        stop = stop * 10 + (digit - '0');
        if (stop > static_cast<int>(kTextWidth)) return std::nullopt;
    }
    if (stop < 1) return std::nullopt;
    return stop;
}

// Applies one line's statement; the first rule whose keyword and condition hold wins.
ScanOutcome applyLine(std::string_view line, const SectionQuery& query, bool& inBlock, ScanState& state, Section& section) {
    TokenCursor cursor(line);
    const std::string_view keyword = cursor.nextToken();
    const auto is = [&](std::string_view word) { return sameWord(keyword, word); };
    DisplaySettings& display = section.display;

    if (followBlock(keyword, cursor, inBlock)) {
        // BEGIN or END of the program's block.
    } else if (is("START") && inBlock) {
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
        display.blink = true;
    } else if (is("ENTER")) {
        display.pagePrompt = PagePrompt::Enter;
    } else if (is("FORCE")) {
        display.startWithForceByte = true;
        display.pagePrompt = PagePrompt::Enter;
    } else if (is("BLURBTEXT")) {
        state.blurbGiven = true;
        state.blurbText = cursor.nextText();
    } else if (is("BLURBCOLOR")) {
        return applyBlurbColor(cursor.nextToken(), display);
    } else if (is("BLURBREPEAT")) {
        display.blurbRepeat = true;
    } else if (is("BLURBDEFER")) {
        display.blurbDefer = true;
    } else if (is("EXITFILE")) {
        display.exitFile = std::string(cursor.nextToken());
    } else if (is("MAXBLANK")) {
        display.maxBlank = parseMaxBlank(cursor.nextToken());
    } else if (is("LOGFILE")) {
        display.logFile = std::string(cursor.nextToken());
    } else if (is("CHARSET")) {
        const std::string_view name = cursor.nextToken();
        const std::optional<Charset> charset = charsetNamed(name);
        if (!charset) return ScanOutcome::failure(ScanProblem::UnknownCharset, std::string(name));
        section.filters.charset = *charset;
    } else if (is("TABS")) {
        const std::string_view value = cursor.nextToken();
        const std::optional<int> stop = tabStopFrom(value);
        if (!stop) return ScanOutcome::failure(ScanProblem::BadTabsValue, std::string(value));
        display.tabStop = *stop;
    } else if (is("REFLOW")) {
        display.reflow = true;
    } else if (is("NOCODES")) {
        section.filters.removeCodes = true;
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
    if (!state.noColor && (!display.textAttribute || !display.promptAttribute)) {
        return ScanOutcome::failure(ScanProblem::MissingColorSpec);
    }
    if (state.noColor) display.textAttribute = display.promptAttribute = display.blurbAttribute = std::nullopt;
    if (section.sourcePath.empty() || section.targetPath.empty()) return ScanOutcome::failure(ScanProblem::MissingFileSpec);
    if (state.blurbGiven) {
        display.blurb = section.filters.charset == Charset::Utf8 ? decodeUtf8Text(state.blurbText, section.blurbCounts)
                                                                 : state.blurbText;
    }
    if (!display.blurb) display.blurbRepeat = display.blurbDefer = false;
    if (display.blurbDefer && !display.blurbRepeat) display.blurbRepeat = true;
    return ScanOutcome::success();
}
}  // namespace

ScanOutcome scanConfig(DosTextReader& config, const SectionQuery& query, Section& section) {
    bool inBlock = false;
    ScanState state;
    ScanOutcome applied;
    const bool read = forEachStatementLine(config, [&](std::string_view line) {
        applied = applyLine(line, query, inBlock, state, section);
        return applied.succeeded();
    });
    if (!read) return ScanOutcome::failure(ScanProblem::Unreadable);
    if (!applied.succeeded()) return applied;
    return finishScan(state, query, section);
}

std::optional<std::vector<ScannedSection>> scanAllSections(DosTextReader& config) {
    std::vector<ScannedSection> scanned;
    std::vector<ScanState> states;
    std::unordered_map<std::string, std::size_t> byLabel;  // the label upper-cased
    std::vector<std::size_t> open;                         // sections the lines now apply to
    bool inBlock = false;
    const auto apply = [&](std::size_t at, std::string_view line) {
        ScannedSection& entry = scanned[at];
        entry.outcome = applyLine(line, SectionQuery{entry.label, false}, inBlock, states[at], entry.section);
        return entry.outcome.succeeded() && states[at].inSection;
    };
    const bool read = forEachStatementLine(config, [&](std::string_view line) {
        TokenCursor cursor(line);
        const std::string_view keyword = cursor.nextToken();
        if (followBlock(keyword, cursor, inBlock)) return true;
        if (sameWord(keyword, "START") && inBlock) {
            // Only the section it names is concerned; a START without a label names none.
            const std::string_view label = cursor.nextToken();
            if (label.empty()) return true;
            const auto [found, added] = byLabel.try_emplace(upperCased(label), scanned.size());
            if (added) {
                scanned.push_back(ScannedSection{std::string(label), {}, {}});
                states.emplace_back();
            }
            const std::size_t at = found->second;
            if (scanned[at].outcome.succeeded() && !states[at].inSection && apply(at, line)) open.push_back(at);
            return true;
        }
        std::erase_if(open, [&](std::size_t at) { return !apply(at, line); });
        return true;
    });
    if (!read) return std::nullopt;
    for (std::size_t at = 0; at < scanned.size(); ++at) {
        ScannedSection& entry = scanned[at];
        if (entry.outcome.succeeded()) entry.outcome = finishScan(states[at], SectionQuery{entry.label, false}, entry.section);
    }
    return scanned;
}

}  // namespace tolmex
