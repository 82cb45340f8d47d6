#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "display/avatar.hpp"
#include "display/color_codes.hpp"
#include "textio/tab_stops.hpp"
#include "textio/text_reader.hpp"

namespace tolmex {

// A joined line longer than this is cut down, a line at a time, before the usual single cut,
// so that the remainder (and memory) stays bounded whatever the source holds.
inline constexpr std::size_t kMaxJoinedLine = 255;
// A single cut of a line of at most kMaxJoinedLine leaves at most this much behind.
inline constexpr std::size_t kMaxRemainder = kMaxJoinedLine - 1;
// A source line is at most one read.
inline constexpr std::size_t kMaxSourceLine = DosTextReader::kMaxRead;

// With COLORCODES a read holds at most two bytes of colour codes for each it had, and the start
// of a code cut at the read before.
inline constexpr std::size_t kMaxTranslatedLine = 2 * kMaxSourceLine + 3;
// A read's tabs become at most 79 spaces each (TABS 79).
inline constexpr std::size_t kMaxCleanedLine = (kMaxSourceLine + 3) * kTextWidth;

// How lines are cleaned and joined, as the section says.
struct ShapingRules {
    int tabStop = 0;      // 0: a tab is one space; else spaces up to the next multiple of it
    bool reflow = false;  // keep words and paragraphs apart at joints
    bool codesTakeNoColumn = false;  // COLORCODES: AVATAR colour codes are not counted as text
};

// A line longer than 79 cut at the last space at or before its 80th character (or hard after
// 79 characters when there is none); `rest` is what follows, without its leading spaces.
struct Cut {
    std::string_view line;
    std::string_view rest;
};

Cut cutLine(std::string_view line);
// The same where 16 bytes past the line's end may be read (a tab's spaces skipped at one look).
Cut cutLineInRoom(std::string_view line);
// The same for a line that may be at most `width` wide (below 79: a hanging indent stands
// before it).
Cut cutLine(std::string_view line, std::size_t width);
// The same where AVATAR colour codes take no column.
Cut cutColoredLine(std::string_view line, std::size_t width);
// `line` cut after `width` columns whatever it holds there (its rest without leading spaces).
Cut hardCut(std::string_view line, std::size_t width, bool codesTakeNoColumn);

// With REFLOW, what a line as read starts with in column 0: a list item's marker (`-`, `*`, `+`
// or the bullet F9, or one to three digits and `.` or `)`, then a space), a quote (`>`), or
// neither. `indent` is where an item's text starts: the marker and the spaces after it.
struct LineStart {
    bool listOrQuote = false;
    std::size_t indent = 0;
};
LineStart lineStart(std::string_view line);
// A hanging indent is at most this wide, whatever spaces follow a marker.
inline constexpr std::size_t kMaxHangingIndent = 40;

// With REFLOW, a paragraph is a run of lines of one indentation: where the rows after its first
// start (at most 40), and the column a later line must start at to go on with it (none for a
// quote, whose lines stand alone). A plain or indented line's own indentation; a list item's
// text; an indented row of a two-column table (text, two spaces or more, text before column 40)
// the text after that run.
inline constexpr std::size_t kNoContinuation = static_cast<std::size_t>(-1);
struct ParagraphStart {
    std::size_t rowsColumn = 0;
    std::size_t continuationColumn = 0;
};
ParagraphStart paragraphStart(std::string_view line, int tabStop);
// The columns of a line's leading spaces and tabs, as TABS counts them.
std::size_t leadingColumns(std::string_view line, int tabStop);

// What carries over from one source line to the next, and every rule about it: the remainder of
// a wrapped line (never starting with a space, empty when none is pending), kept at the front of
// the room in which the next line is joined to it.
class LineShaper {
public:
    explicit LineShaper(ShapingRules rules = {}) : rules_(rules) {}
    LineShaper(const LineShaper&) = delete;
    LineShaper& operator=(const LineShaper&) = delete;

    const ShapingRules& rules() const { return rules_; }
    std::string_view remainder() const { return {joined_, remainderSize_}; }
    // For a caller that joins and cuts simple lines in its own buffer: the remainder its last
    // cut left.
    void keepRemainder(const char* text, std::size_t size) {
        std::memmove(joined_, text, size);
        remainderSize_ = size;
        remainderIndent_ = hangingIndent_;
    }

    // The joint: a line joined to a remainder loses its leading spaces. Returns the first byte
    // after those before `limit`.
    static const char* skipJointSpaces(const char* text, const char* limit) {
        while (text < limit && *text == ' ') ++text;
        return text;
    }

    // With REFLOW, a pending remainder is written out as lines of its own before a line that
    // does not go on with its paragraph: an empty or blank one, a list item or a quote, or one
    // that starts at another column than the paragraph's lines do. A read that goes on with the
    // same source line always goes on.
    bool startsNewParagraph(std::string_view line, bool continued) const {
        if (!rules_.reflow || remainderSize_ == 0 || continued) return false;
        const std::size_t leading = leadingColumns(line, rules_.tabStop);
        const bool blank = line.find_first_not_of(" \t") == std::string_view::npos;
        return blank || lineStart(line).listOrQuote || leading != continuation_;
    }

    // Cleans `line` (at most 254 bytes: form feeds removed, tabs made spaces) unless it is known
    // to hold neither, and joins it to the pending remainder: its leading spaces are dropped, and
    // with REFLOW one space keeps the words apart, while a read that goes on with the same source
    // line is joined as it is. Returns the text to wrap, held in the shaper's room.
    std::string_view join(std::string_view line, bool clean, bool continued, bool goesOn);

    // Shapes one source line (without its line feed) and hands each resulting output line to
    // `emit`, in order: one line, or more when a very long joined line had to be cut down.
    // `clean` promises that the line holds no tab or form feed, as the reader knows; a line not
    // so promised is cleaned, which changes nothing where there is nothing to clean.
    // `continued` says that the read goes on with the source line of the read before (which hit
    // 254 bytes), `goesOn` that the next read goes on with this one's. Most lines need nothing
    // and are passed on as they are.
    template <typename Emit>
    void shape(std::string_view line, bool clean, bool continued, bool goesOn, Emit& emit) {
        // Under REFLOW a source line's first read decides the hanging indent of all that
        // follows it: its later reads, and its rest.
        if (remainderSize_ == 0 && !continued) takeIndentOf(line);
        if (clean && remainderSize_ == 0 && !continued && !goesOn && fits(line, 0)) {
            lineColumns_ = 0;
            emit(line);
        } else {
            shapeJoined(line, clean, continued, goesOn, emit);
        }
    }

    // At the end of the source (or a REFLOW paragraph): writes out the pending remainder as
    // further lines.
    template <typename Emit>
    void flush(Emit& emit) {
        while (remainderSize_ > 0) {
            const std::string_view text(joined_, remainderSize_);
            remainderSize_ = 0;
            emitWrapped(text, remainderIndent_, emit);
        }
    }

private:
    void takeIndentOf(std::string_view line) {
        const ParagraphStart start = rules_.reflow ? paragraphStart(line, rules_.tabStop) : ParagraphStart{};
        hangingIndent_ = start.rowsColumn;
        continuation_ = start.continuationColumn;
    }

    // Whether `text` fits the 79 columns after `indent` spaces.
    bool fits(std::string_view text, std::size_t indent) const {
        if (text.size() + indent <= kTextWidth) return true;
        return rules_.codesTakeNoColumn && visibleColumns(text) + indent <= kTextWidth;
    }
    // Under REFLOW an overlong word is cut on the row where it stands, never left alone on the
    // next after a row of spaces.
    Cut cut(std::string_view text, std::size_t width) const {
        const Cut spaced = rules_.codesTakeNoColumn ? cutColoredLine(text, width) : cutLine(text, width);
        if (!rules_.reflow || spaced.line.find_first_not_of(' ') != std::string_view::npos) return spaced;
        return hardCut(text, width, rules_.codesTakeNoColumn);
    }

    // Emits `text` after `indent` spaces, cut once if it is wider than the rest of the 79
    // columns; what follows the cut becomes the remainder.
    template <typename Emit>
    void emitWrapped(std::string_view text, std::size_t indent, Emit& emit) {
        if (fits(text, indent)) {
            emitIndented(text, indent, emit);
            return;
        }
        const Cut first = cut(text, kTextWidth - indent);
        emitIndented(first.line, indent, emit);
        keepRemainder(first.rest.data(), first.rest.size());
    }

    template <typename Emit>
    void emitIndented(std::string_view text, std::size_t indent, Emit& emit) {
        if (indent == 0) {
            emit(text);
            return;
        }
        if (indent + text.size() > kTextWidth) {
            // Colour codes make it longer than its columns.
            const std::string line = std::string(indent, ' ') += text;
            emit(std::string_view(line));
            return;
        }
        char line[kTextWidth];
        std::memset(line, ' ', indent);
        std::memcpy(line + indent, text.data(), text.size());
        emit(std::string_view(line, indent + text.size()));
    }

    // Joins, cleans and wraps a line that needs more than to be passed on. The pieces after
    // the first stand under the hanging indent, and so does a joined remainder. Under REFLOW a
    // line that goes on in the next read keeps its last text waiting, so that no word is cut at
    // the read's end.
    template <typename Emit>
    void shapeJoined(std::string_view line, bool clean, bool continued, bool goesOn, Emit& emit) {
        const bool fresh = remainderSize_ == 0 && !continued;
        std::size_t indent = remainderSize_ > 0 ? remainderIndent_ : fresh ? 0 : hangingIndent_;
        std::string_view text = join(line, clean, continued, goesOn);
        if (rules_.reflow) {
            // Leading spaces that leave no room on their row for the text after them: that text
            // starts at the hanging indent. A row of spaces alone stays as it is.
            const std::size_t leading = text.find_first_not_of(' ');
            if (leading != std::string_view::npos && leading > 0 && leading >= kTextWidth - indent) {
                text.remove_prefix(leading);
                indent = hangingIndent_;
            }
        }
        while (text.size() > kMaxJoinedLine) {
            const Cut piece = cut(text, kTextWidth - indent);
            if (piece.rest.empty()) {
                text = piece.line;
                break;
            }
            emitIndented(piece.line, indent, emit);
            text = piece.rest;
            indent = hangingIndent_;
        }
        if (rules_.reflow && goesOn) {
            if (text.size() > kMaxRemainder) {
                const Cut first = cut(text, kTextWidth - indent);
                emitIndented(first.line, indent, emit);
                text = first.rest;
                indent = hangingIndent_;
            }
            keepRemainder(text.data(), text.size());
            remainderIndent_ = indent;
            return;
        }
        emitWrapped(text, indent, emit);
    }

    std::string_view joinUnclean(std::size_t joint, std::string_view line, bool asRead, std::size_t startColumn, bool goesOn);

    ShapingRules rules_;
    std::size_t remainderSize_ = 0;
    std::size_t hangingIndent_ = 0;    // of a paragraph's rows after its first (REFLOW)
    std::size_t remainderIndent_ = 0;  // of the remainder's next row: the hanging indent, or 0 for a first row
    std::size_t continuation_ = 0;     // where a line must start to go on with the paragraph (REFLOW)
    std::size_t lineColumns_ = 0;      // under TABS, the columns of the source line's reads before this one
    char joined_[kMaxRemainder + 1 + kMaxCleanedLine];
};

}  // namespace tolmex
