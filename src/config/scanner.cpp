/*
 * Turns config lines into the settings of a section, for one label at a time or for all labels in
 * one reading. A line goes through applyConfigLine, which follows the block, looks its keyword up
 * in kStatements and lets that entry's function write to the ScanState and the Section. What
 * depends on statements that may stand in any order waits in the ScanState until finishScan, which
 * has to come after the last line. scanConfig runs this for a single label, while scanAllSections
 * keeps one state per label and a list of the sections now open. sectionLabels just collects names
 * and judges no statement.
 */
#include "config/scanner.hpp"

#include <cstdint>
#include <deque>
#include <string>

#include "config/color_statements.hpp"
#include "config/label_map.hpp"
#include "config/tokens.hpp"
#include "textio/ascii.hpp"
#include "textio/utf8_decoder.hpp"

namespace tolmex {

namespace {
std::optional<Charset> charsetNamed(std::string_view name) {
    if (sameWord(name, "UTF-8") || sameWord(name, "UTF8")) return Charset::Utf8;
    if (sameWord(name, "CP437")) return Charset::Cp437;
    if (sameWord(name, "WINDOWS-1252") || sameWord(name, "CP1252")) return Charset::Windows1252;
    if (sameWord(name, "LATIN1") || sameWord(name, "ISO-8859-1")) return Charset::Latin1;
    if (sameWord(name, "ISO-8859-15") || sameWord(name, "LATIN9")) return Charset::Latin9;
    return std::nullopt;
}

// A number from `least` to `most`, in decimal digits only (TABS, PAGELENGTH).
std::optional<int> numberFrom(std::string_view value, int least, int most) {
    // Signs, spaces and an empty value are refused here, so the subtraction below gives 0 to 9.
    // Leading zeros pass: "008" is 8.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    int number = 0;
    for (const char digit : value) {
        number = number * 10 + (digit - '0');
        // Tested after each digit, so a long value ends before it can overflow: with `most` at 99,
        // "12345" goes 1, 12, 123 and is refused there.
        if (number > most) return std::nullopt;
    }
    if (number < least) return std::nullopt;
    return number;
}

// What a statement sees: the rest of its line, the query, and what it may set.
struct StatementLine {
    // Stands just after the keyword when a statement's function starts; what that function leaves
    // unread is ignored.
    TokenCursor& cursor;
    const SectionQuery& query;
    ScanState& state;
    Section& section;
    DisplaySettings& display;
    std::size_t line;
    bool utf8File;     // the config file starts with the UTF-8 mark
    ScanWatcher* watcher;  // null unless the config check asks
};

// A colour statement takes one word; words after it (not a comment) are noted.
ScanOutcome applyColorWord(StatementLine& l, ScanOutcome (*apply)(std::string_view, DisplaySettings&)) {
    // The colour is taken first, since what counts as further words is what the cursor still has
    // after it. The note does not change the result: the colour is applied either way, and an
    // unknown one still stops the scan.
    const std::string_view name = l.cursor.nextToken();
    if (l.watcher != nullptr && !l.cursor.wordsBeforeComment().empty()) {
        l.watcher->colourWithMoreWords(l.line, name, l.cursor.wordsBeforeComment());
    }
    return apply(name, l.display);
}

// Where a statement counts: START inside the program's block, the others inside the section.
// Elsewhere a line is ignored, misspelt statements included.
enum class Where { InBlock, InSection };

// `apply` is a plain function pointer, so the table's lambdas cannot capture anything; whatever a
// statement needs has to come through StatementLine.
struct Statement {
    std::string_view keyword;
    Where where;
    ScanOutcome (*apply)(StatementLine&);
};

ScanOutcome done() { return ScanOutcome::success(); }

// Every statement, what it reads and what it sets.
constexpr Statement kStatements[] = {
    {"START", Where::InBlock,
     [](StatementLine& l) {
         // Another label's START changes nothing, even inside the section. Nothing is reset when
         // the label comes again, so a second section of that name adds to, or overrides, what the
         // first one set.
         if (sameWord(l.cursor.nextToken(), l.query.label)) l.state.inSection = l.state.labelFound = true;
         return done();
     }},
    {"STOP", Where::InSection,
     [](StatementLine& l) {
         // A STOP for another label is accepted and leaves the section open, which lets sections
         // overlap.
         if (sameWord(l.cursor.nextToken(), l.query.label)) l.state.inSection = false;
         return done();
     }},
    {"SOURCE", Where::InSection,
     [](StatementLine& l) {
         if (l.query.filesFromCommandLine) return done();
         // The last SOURCE wins. One without a path empties it, and finishScan then reports
         // MissingFileSpec.
         l.section.sourcePath = l.cursor.nextToken();
         l.section.sourceLine = l.line;
         return done();
     }},
    {"TARGET", Where::InSection,
     [](StatementLine& l) {
         if (l.query.filesFromCommandLine) return done();
         l.section.targetPath = l.cursor.nextToken();
         l.section.targetLine = l.line;
         return done();
     }},
    {"NOCOLOR", Where::InSection, [](StatementLine& l) { l.state.noColor = true; return done(); }},
    {"TEXTCOLOR", Where::InSection, [](StatementLine& l) { return applyColorWord(l, applyTextColor); }},
    {"PROMPTCOLOR", Where::InSection, [](StatementLine& l) { return applyColorWord(l, applyPromptColor); }},
    {"BLINK", Where::InSection, [](StatementLine& l) { l.display.blink = true; return done(); }},
    {"ENTER", Where::InSection, [](StatementLine& l) { l.display.pagePrompt = PagePrompt::Enter; return done(); }},
    {"FORCE", Where::InSection,
     [](StatementLine& l) {
         l.display.startWithForceByte = true;
         l.display.pagePrompt = PagePrompt::Enter;
         return done();
     }},
    {"BLURBTEXT", Where::InSection,
     [](StatementLine& l) {
         // Kept apart from the text, so that finishScan can tell a blurb given empty from none
         // given.
         l.state.blurbGiven = true;
         l.state.blurbInUtf8 = l.utf8File;
         l.state.blurbText = l.cursor.nextText();
         return done();
     }},
    {"BLURBCOLOR", Where::InSection, [](StatementLine& l) { return applyColorWord(l, applyBlurbColor); }},
    {"BLURBREPEAT", Where::InSection, [](StatementLine& l) { l.display.blurbRepeat = true; return done(); }},
    {"BLURBDEFER", Where::InSection, [](StatementLine& l) { l.display.blurbDefer = true; return done(); }},
    {"EXITFILE", Where::InSection, [](StatementLine& l) { l.display.exitFile = std::string(l.cursor.nextToken()); return done(); }},
    {"MAXBLANK", Where::InSection,
     [](StatementLine& l) {
         const std::string_view argument = l.cursor.nextToken();
         l.display.maxBlank = parseMaxBlank(argument);
         // A number with junk is used as it was parsed and does not stop the scan; the watcher
         // alone hears of it, and not for a missing argument.
         if (l.watcher != nullptr && !argument.empty() && !isPlainNumber(argument)) {
             l.watcher->numberWithJunk(l.line, argument, l.display.maxBlank);
         }
         return done();
     }},
    {"LOGFILE", Where::InSection, [](StatementLine& l) { l.display.logFile = std::string(l.cursor.nextToken()); return done(); }},
    {"CHARSET", Where::InSection,
     [](StatementLine& l) {
         const std::string_view name = l.cursor.nextToken();
         const std::optional<Charset> charset = charsetNamed(name);
         if (!charset) return ScanOutcome::failure(ScanProblem::UnknownCharset, std::string(name));
         l.section.filters.charset = *charset;
         return done();
     }},
    {"TABS", Where::InSection,
     [](StatementLine& l) {
         const std::string_view value = l.cursor.nextToken();
         const std::optional<int> stop = numberFrom(value, 1, static_cast<int>(kTextWidth));
         if (!stop) return ScanOutcome::failure(ScanProblem::BadTabsValue, std::string(value));
         l.display.tabStop = *stop;
         return done();
     }},
    {"REFLOW", Where::InSection, [](StatementLine& l) { l.display.reflow = true; return done(); }},
    {"PAGELENGTH", Where::InSection,
     [](StatementLine& l) {
         const std::string_view value = l.cursor.nextToken();
         const std::optional<int> rows = numberFrom(value, kLeastPageLength, kMostPageLength);
         if (!rows) return ScanOutcome::failure(ScanProblem::BadPageLength, std::string(value));
         l.display.pageLength = *rows;
         return done();
     }},
    {"COLORCODES", Where::InSection,
     [](StatementLine& l) {
         // One kind a line, and the flags add up: PIPE on one line and AT on another turn both on,
         // but "COLORCODES PIPE AT" turns on just the first.
         const std::string_view kind = l.cursor.nextToken();
         if (sameWord(kind, "PIPE")) {
             l.display.colorCodes.pipe = true;
         } else if (sameWord(kind, "AT")) {
             l.display.colorCodes.at = true;
         } else {
             return ScanOutcome::failure(ScanProblem::BadColorCodes, std::string(kind));
         }
         return done();
     }},
    {"NOCODES", Where::InSection, [](StatementLine& l) { l.section.filters.removeCodes = true; return done(); }},
};

// Null for a word that is no statement. BEGIN and END are not in the table either.
const Statement* statementNamed(std::string_view keyword) {
    for (const Statement& candidate : kStatements) {
        if (sameWord(keyword, candidate.keyword)) return &candidate;
    }
    return nullptr;
}

}  // namespace

// Applies one line: BEGIN and END of the block first, then the statement its keyword names,
// where that statement counts. Inside the section, a word that counts nowhere there is refused.
ScanOutcome applyConfigLine(const ConfigLine& line, const SectionQuery& query, bool& inBlock, ScanState& state, Section& section,
                            ScanWatcher* watcher) {
    // Callers drop comments first, because inside a section a comment's first word would be taken
    // for a statement and refused.
    TokenCursor cursor(line.text);
    const std::string_view keyword = cursor.nextToken();
    // Has to come before the lookup: BEGIN and END are not in the table, so an open section would
    // refuse them as unknown.
    if (followBlock(keyword, cursor, inBlock)) return done();
    const Statement* statement = statementNamed(keyword);
    // START depends on the block and not on the section, so with `inBlock` false and a section
    // still open it falls to the refusal below, as an unknown word does.
    const bool counts = statement != nullptr && (statement->where == Where::InBlock ? inBlock : state.inSection);
    ScanOutcome outcome = done();
    if (counts) {
        StatementLine context{cursor, query, state, section, section.display, line.number, line.utf8File, watcher};
        outcome = statement->apply(context);
    } else if (state.inSection) {
        outcome = ScanOutcome::failure(ScanProblem::UnknownStatement, std::string(keyword));
    }
    // The statements' functions report no line, so it is filled in here for all of them; errors
    // from finishScan keep 0.
    if (outcome.error) outcome.error->line = line.number;
    return outcome;
}

// The first check that fails decides the error: a section with neither STOP nor files is reported
// as MissingStop.
ScanOutcome finishScan(const ScanState& state, const SectionQuery& query, Section& section) {
    DisplaySettings& display = section.display;
    if (state.inSection) return ScanOutcome::failure(ScanProblem::MissingStop);
    if (!state.labelFound) return ScanOutcome::failure(ScanProblem::LabelNotFound, std::string(query.label));
    if (!state.noColor && (!display.textAttribute || !display.promptAttribute)) {
        return ScanOutcome::failure(ScanProblem::MissingColorSpec);
    }
    // NOCOLOR wins over colours set before or after it. A misspelt colour name has still stopped
    // the scan at its own line.
    if (state.noColor) display.textAttribute = display.promptAttribute = display.blurbAttribute = std::nullopt;
    if (section.sourcePath.empty() || section.targetPath.empty()) return ScanOutcome::failure(ScanProblem::MissingFileSpec);
    // The blurb is in the config file's own set where it has the UTF-8 mark, else in the source's.
    if (state.blurbGiven) {
        const std::optional<SingleByteSet> set = singleByteSetOf(section.filters.charset);
        // The mark outranks CHARSET: a blurb from a marked file is decoded as UTF-8 even when the
        // source is in a single-byte set.
        if (state.blurbInUtf8 || section.filters.charset == Charset::Utf8) {
            display.blurb = decodeUtf8Text(state.blurbText, section.blurbCounts);
        } else if (set) {
            // Going through UTF-8 lets both cases share one decoder and its counts.
            display.blurb = decodeUtf8Text(utf8FromSingleByte(state.blurbText, *set), section.blurbCounts);
        } else {
            display.blurb = state.blurbText;
        }
    }
    // Comes before the next line, so that BLURBDEFER without a blurb ends with both off; with a
    // blurb it ends with both on.
    if (!display.blurb) display.blurbRepeat = display.blurbDefer = false;
    if (display.blurbDefer && !display.blurbRepeat) display.blurbRepeat = true;
    return ScanOutcome::success();
}

ScanOutcome scanConfig(DosTextReader& config, const SectionQuery& query, Section& section) {
    bool inBlock = false;
    ScanState state;
    ScanOutcome applied;
    const bool read = forEachConfigLine(config, [&](const ConfigLine& line) {
        if (isComment(line.text)) return true;
        applied = applyConfigLine(line, query, inBlock, state, section, nullptr);
        // False ends the reading early, which does not count as a read error; the two are told
        // apart below.
        return applied.succeeded();
    });
    if (!read) return ScanOutcome::failure(ScanProblem::Unreadable);
    // Returned before finishScan, which would find the section still open and report MissingStop
    // instead of the bad statement.
    if (!applied.succeeded()) return applied;
    return finishScan(state, query, section);
}

namespace {
// Whether `label` is among the lines of `labels`, in any letter case.
bool listed(std::string_view labels, std::string_view label) {
    // Relies on a newline after each label, the last included: in "ONE\nTWO\n" the search goes
    // from 0 to 4 to 8, the size, and ends. Without the last newline `end` would be npos and `at`
    // would wrap to 0.
    for (std::size_t at = 0; at < labels.size();) {
        const std::size_t end = labels.find('\n', at);
        if (sameWord(labels.substr(at, end - at), label)) return true;
        at = end + 1;
    }
    return false;
}
}  // namespace

std::optional<std::string> sectionLabels(DosTextReader& config) {
    std::string labels;
    bool inBlock = false;
    const bool read = forEachConfigLine(config, [&](const ConfigLine& line) {
        if (isComment(line.text)) return true;
        TokenCursor cursor(line.text);
        const std::string_view keyword = cursor.nextToken();
        // followBlock stands first because it must see each line that is no comment to keep
        // `inBlock` right.
        if (followBlock(keyword, cursor, inBlock) || !inBlock || !sameWord(keyword, "START")) return true;
        // A START without a label names none.
        const std::string_view label = cursor.nextToken();
        if (!label.empty() && !listed(labels, label)) labels.append(label).push_back('\n');
        return true;
    });
    if (!read) return std::nullopt;
    return labels;
}


bool isKeyword(std::string_view word) {
    return sameWord(word, "BEGIN") || sameWord(word, "END") || statementNamed(word) != nullptr;
}

std::optional<ScannedSections> scanAllSections(DosTextReader& config, ScanWatcher* watcher) {
    ScannedSections scanned;
    std::deque<ScanState> states;  // a deque: growing never needs the old and the new room at once
    LabelMap<std::size_t> byLabel;  // each label's place in `scanned`
    // Holds places in `scanned` and `states`, which grow together so that one index serves both.
    std::vector<std::size_t> open;                         // sections the lines now apply to
    bool inBlock = false;
    const auto apply = [&](std::size_t at, const ConfigLine& line) {
        ScannedSection& entry = scanned[at];
        // Block lines have returned before this is called, so applyConfigLine does not follow the
        // block a second time for each open section.
        entry.outcome = applyConfigLine(line, SectionQuery{entry.label, false}, inBlock, states[at], entry.section, watcher);
        // False once the section wants no more lines, because it failed or its STOP came.
        return entry.outcome.succeeded() && states[at].inSection;
    };
    const bool read = forEachConfigLine(config, [&](const ConfigLine& line) {
        // Told before the line is applied, so a BEGIN that opens the block is itself reported as
        // not counting.
        if (watcher != nullptr) watcher->lineRead(line, inBlock || !open.empty());
        if (isComment(line.text)) return true;
        TokenCursor cursor(line.text);
        const std::string_view keyword = cursor.nextToken();
        if (followBlock(keyword, cursor, inBlock)) return true;
        // Other open sections can skip this line, as a START for another label does nothing to
        // them. Outside the block it goes on to them and is refused, as scanConfig would.
        if (sameWord(keyword, "START") && inBlock) {
            // Only the section it names is concerned; a START without a label names none.
            const std::string_view label = cursor.nextToken();
            if (label.empty()) return true;
            const std::size_t* const known = byLabel.find(label);
            // Copied out of the map, since adding a label can move its values.
            const std::size_t at = known != nullptr ? *known : scanned.size();
            if (known == nullptr) {
                scanned.push_back(ScannedSection{std::string(label), {}, {}, line.number});
                states.emplace_back();
                byLabel[label] = at;
            } else if (!states[at].inSection && watcher != nullptr) {
                // A START inside its own open section is no repeat. A section that failed still
                // has `inSection` set, so it is not reported here either.
                watcher->labelRepeated(line.number, label, scanned[at].startLine);
            }
            // A failed section stays closed, which keeps its first error, and one already open is
            // not added again, which would apply each line to it twice.
            if (scanned[at].outcome.succeeded() && !states[at].inSection && apply(at, line)) open.push_back(at);
            return true;
        }
        // Gives the line once to each open section and drops those that are finished: with A and B
        // open, "STOP A" removes A and leaves B as it was.
        std::erase_if(open, [&](std::size_t at) { return !apply(at, line); });
        return true;
    });
    if (!read) return std::nullopt;
    for (std::size_t at = 0; at < scanned.size(); ++at) {
        ScannedSection& entry = scanned[at];
        // A failed section keeps its own error; it was left inside the section, so finishScan
        // would replace that with MissingStop.
        if (entry.outcome.succeeded()) entry.outcome = finishScan(states[at], SectionQuery{entry.label, false}, entry.section);
    }
    return scanned;
}

}  // namespace tolmex
