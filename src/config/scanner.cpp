#include "config/scanner.hpp"

#include "config/color_statements.hpp"
#include "config/tokens.hpp"
#include "textio/utf8_decoder.hpp"

namespace tolmex {

namespace {
struct ScanState {
    bool inBlock = false;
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

    if (followBlock(keyword, cursor, state.inBlock)) {
        // BEGIN or END of the program's block.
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
        state.blurbGiven = true;
        state.blurbText = cursor.nextText();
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
    if (!state.noColor && (display.textColor.empty() || display.promptColor.empty())) {
        return ScanOutcome::failure(ScanProblem::MissingColorSpec);
    }
    if (state.noColor) {
        display.textColor.clear();
        display.promptColor.clear();
        display.blurbColor.clear();
    }
    if (section.sourcePath.empty() || section.targetPath.empty()) return ScanOutcome::failure(ScanProblem::MissingFileSpec);
    if (state.blurbGiven) {
        display.blurb = centred(section.filters.charset == Charset::Utf8 ? decodeUtf8Text(state.blurbText, section.blurbCounts)
                                                                          : state.blurbText);
    }
    if (display.blurb.empty()) display.blurbRepeat = display.blurbDefer = false;
    if (display.blurbDefer && !display.blurbRepeat) display.blurbRepeat = true;
    return ScanOutcome::success();
}
}  // namespace

ScanOutcome scanConfig(DosTextReader& config, const SectionQuery& query, Section& section) {
    ScanState state;
    ScanOutcome applied;
    const bool read = forEachStatementLine(config, [&](std::string_view line) {
        applied = applyLine(line, query, state, section);
        return applied.succeeded();
    });
    if (!read) return ScanOutcome::failure(ScanProblem::Unreadable);
    if (!applied.succeeded()) return applied;
    return finishScan(state, query, section);
}

}  // namespace tolmex
