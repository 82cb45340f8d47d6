#include "config/scanner.hpp"

#include "config/color_statements.hpp"
#include "config/tokens.hpp"
#include "driver/messages.hpp"

namespace tolmex {

namespace {
constexpr std::string_view kBlockName = "tolmex";
constexpr std::size_t kBlurbWidth = 79;

struct ScanState {
    bool inBlock = false;
    bool inSection = false;
    bool labelFound = false;
};

// A line starting with a separator (or empty: it held only its line feed or began with 00) is a comment.
bool isSkipped(std::string_view line) {
    return line.empty() || line[0] == ' ' || line[0] == ';' || line[0] == '%' || line[0] == '\t';
}

std::string centred(std::string_view text) {
    const std::size_t spaces = text.size() < kBlurbWidth ? (kBlurbWidth - text.size()) / 2 : 0;
    std::string blurb(spaces, ' ');
    blurb += text;
    return blurb;
}

// Applies one line's statement; the first rule whose keyword and condition hold wins.
Outcome applyLine(std::string_view line, ScanState& state, RunSettings& settings) {
    TokenCursor cursor(line);
    const std::string_view keyword = cursor.nextToken();
    const auto is = [&](std::string_view word) { return sameWord(keyword, word); };

    if (is("BEGIN")) {
        if (sameWord(cursor.nextToken(), kBlockName)) state.inBlock = true;
    } else if (is("END") && state.inBlock) {
        if (sameWord(cursor.nextToken(), kBlockName)) state.inBlock = false;
    } else if (is("START") && state.inBlock) {
        if (sameWord(cursor.nextToken(), settings.label)) state.inSection = state.labelFound = true;
    } else if (!state.inSection) {
        // Everything else outside the section is ignored, misspelt statements included.
    } else if (is("STOP")) {
        if (sameWord(cursor.nextToken(), settings.label)) state.inSection = false;
    } else if (is("SOURCE")) {
        if (!settings.filesFromCommandLine) settings.sourcePath = cursor.nextToken();
    } else if (is("TARGET")) {
        if (!settings.filesFromCommandLine) settings.targetPath = cursor.nextToken();
    } else if (is("NOCOLOR")) {
        settings.noColor = true;
    } else if (is("TEXTCOLOR")) {
        return applyTextColor(cursor.nextToken(), settings);
    } else if (is("PROMPTCOLOR")) {
        return applyPromptColor(cursor.nextToken(), settings);
    } else if (is("BLINK")) {
        settings.blinkCode = "\x16\x02";
    } else if (is("ENTER")) {
        settings.pagePrompt = kEnterPrompt;
    } else if (is("FORCE")) {
        settings.forceByte = '\x02';
        settings.pagePrompt = kEnterPrompt;
    } else if (is("BLURBTEXT")) {
        settings.blurb = centred(cursor.nextText());
    } else if (is("BLURBCOLOR")) {
        return applyBlurbColor(cursor.nextToken(), settings);
    } else if (is("BLURBREPEAT")) {
        settings.blurbRepeat = true;
    } else if (is("BLURBDEFER")) {
        settings.blurbDefer = true;
    } else if (is("EXITFILE")) {
        settings.exitFileCommand = std::string("\x0F" "F") += cursor.nextToken();
    } else if (is("MAXBLANK")) {
        settings.maxBlank = parseMaxBlank(cursor.nextToken());
    } else if (is("LOGFILE")) {
        settings.logFileCommand = std::string("\x0F" "O") += cursor.nextToken();
    } else {
        return Error{messageNaming("Unknown statement: `%s'\n", keyword)};
    }
    return std::nullopt;
}
}  // namespace

Outcome scanConfig(DosTextReader& config, RunSettings& settings) {
    ScanState state;
    std::string_view line;
    for (;;) {
        const ReadResult result = config.readLine(line);
        if (result == ReadResult::End) break;
        if (result == ReadResult::Error) return Error{messageNaming("Can't read config file `%s'\n", settings.configPath)};
        if (isSkipped(line)) continue;
        if (Outcome failure = applyLine(line, state, settings)) return failure;
    }
    return finishScan(state.inSection, state.labelFound, settings);
}

Outcome finishScan(bool inSection, bool labelFound, RunSettings& settings) {
    if (inSection) return Error{"Missing STOP statement\n"};
    if (!labelFound) return Error{messageNaming("Label `%s' not found\n", settings.label)};
    if (!settings.noColor && (settings.textColor.empty() || settings.promptColor.empty())) {
        return Error{"Missing color spec\n"};
    }
    if (settings.noColor) {
        settings.textColor.clear();
        settings.promptColor.clear();
        settings.blurbColor.clear();
    }
    if (settings.sourcePath.empty() || settings.targetPath.empty()) return Error{"Missing file spec\n"};
    if (settings.blurb.empty()) settings.blurbRepeat = settings.blurbDefer = false;
    if (settings.blurbDefer && !settings.blurbRepeat) settings.blurbRepeat = true;
    return std::nullopt;
}

}  // namespace tolmex
