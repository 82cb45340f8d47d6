#include "display/display_writer.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "display/avatar.hpp"
#include "display/color_codes.hpp"
#include "display/line_shaper.hpp"
#include "display/page_writer.hpp"
#include "display/page_layout.hpp"
#include "textio/byte_scans.hpp"

namespace tolmex {

namespace {
void writePreamble(DosTextWriter& target, const DisplaySettings& settings) {
    if (settings.exitFile) {
        target.write(exitFileCommand(*settings.exitFile));
        target.write("\n");
    }
    if (settings.logFile) {
        target.write(logFileCommand(*settings.logFile));
        target.write("\n");
        target.write(kLogFileEnd);
    }
    if (settings.startWithForceByte) target.write(kForceByte);
}

// Clears the screen and sets the colours; the blurb line stands first unless it is deferred.
void writeHeader(DosTextWriter& target, const DisplaySettings& settings, const PageLayout& layout) {
    target.write(kHeaderStart);
    if (!layout.blurbLine.empty() && !settings.blurbDefer) {
        target.write(layout.blurbColor);
        target.write(layout.blurbLine);
        target.write("\n");
    }
    target.write(layout.textColor);
}

// A whole read and what ends it, looked at 16 bytes at a time.
constexpr std::size_t kReadBlocks = 16;
static_assert(16 * kReadBlocks > DosTextReader::kMaxRead);
// Output room for one simple line: the pending remainder, the read after it, the fill, 0D 0A.
// A writer with at least this much spare room hands its buffers over whole.
constexpr std::size_t kSimpleLineRoom = kMaxRemainder + 16 * (kReadBlocks + 1) + sizeof(Fill::bytes) + 2;
static_assert(kSimpleLineRoom <= kWriterSpareRoom);

// A read joined to a remainder drops its leading spaces; this many are skipped here.
constexpr std::size_t kSkippedSpaces = 16;
// How far a read is looked at: its spaces, its copy and the 0A after a 0D.
constexpr std::size_t kReadReach = kSkippedSpaces + 16 * kReadBlocks + 1;

// Ends the text of `size` bytes at `out` with its fill and 0D 0A; returns where the next line
// starts.
char* endLine(char* out, std::size_t size, const Fill* fills) {
    const Fill& fill = fills[size];
    return storeLineEnd(out + size, fill.bytes, fill.size);
}

// Cuts the joined text of `size` bytes at `out` and ends its first part; the rest moves
// straight to where the next line starts, the fill's block of four kept off it. Returns that
// place; `restSize` is the rest's size.
[[gnu::always_inline]] inline char* endCutLine(char* out, std::size_t size, const Fill* fills, std::size_t& restSize) {
    const Cut cut = cutLineInRoom(std::string_view(out, size));
    char* const next = out + cut.line.size() + fills[cut.line.size()].size + 2;
    moveBlocks(next, cut.rest.data(), cut.rest.size());
    char restStart[4];
    std::memcpy(restStart, next, sizeof restStart);
    endLine(out, cut.line.size(), fills);
    std::memcpy(next, restStart, sizeof restStart);
    restSize = cut.rest.size();
    return next;
}

// Copies `from` to `to` up to its first control byte (and, while watching, its first byte from
// 80 up), at most `blocks` blocks of 16; returns how far.
template <bool kWatching>
std::size_t copyText(const char* from, char* to, std::size_t blocks) {
    return kWatching ? copyBeforeControlOrHigh(from, to, blocks) : copyBeforeControl(from, to, blocks);
}

// Inlined into each loop where the vector paths are built (a tab costs a call less); the DOS
// build, whose code must fit 64 KiB, keeps one copy.
#if defined(__SSE2__)
#define CLEAN_TABS_INLINE [[gnu::always_inline]] inline
#else
#define CLEAN_TABS_INLINE
#endif

// A read whose copy into `out` (`size` bytes so far) stopped at a tab or form feed at `stop`:
// each tab becomes one space, or the spaces to the next multiple of `tabStop`, counted from the
// read's start (`size + skew` is that column); form feeds go. Copies on to the next other
// control byte; false where the read is longer than one look or its cleaned text than a joined
// line may be.
template <bool kWatching>
CLEAN_TABS_INLINE bool cleanTabsAndFormFeeds(const char* text, const char*& stop, char* out, std::size_t& size, std::ptrdiff_t skew, int tabStop) {
    const char* const reach = text + 16 * kReadBlocks;
    // Kept in locals: stores through `out` could otherwise change what the references name.
    const char* at = stop;
    std::size_t length = size;
    for (;;) {
        // The text up to the next control byte, a block at a time, within one look.
        for (;;) {
            if (reach - at < 16) return false;
            const std::size_t more = copyText<kWatching>(at, out + length, 1);
            at += more;
            length += more;
            if (more < 16) break;
        }
        if (*at == '\t') {
            const std::size_t spaces = tabSpaces(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(length) + skew), tabStop);
            if (length + spaces > kMaxJoinedLine) return false;
            storeTabSpaces(out + length, spaces);
            length += spaces;
        } else if (*at != '\x0C') {
            break;
        }
        ++at;
    }
    stop = at;
    size = length;
    return true;
}

// Most lines need no more than a copy and, when wider than 79, one cut: reads ended by 0A or
// 0D 0A that hold no other control byte but tabs and form feeds (cleaned on the way), joined
// (without REFLOW) to the pending remainder. The
// remainder and the read are copied straight into the writer's buffer, the copy itself
// finding the read's end, and cut there; every decision about a line is the shaper's and the
// page rules'. Stops at any other line, or where either buffer has too little room left for
// the copy, and says which. While the reader watches for bytes from 80 up, the copy stops at
// the first one too: its line goes the general way, where the reader meets it.
enum class SimpleStop { NeedsShaping, ReaderLow, WriterLow };

// One read copied the simple way: where its text starts (after the spaces a joint drops), where
// its line ends, the joined size and where the next read starts.
struct SimpleRead {
    const char* text;
    const char* lineEnd;
    std::size_t size;
    const char* next;
};

// Copies the read at `from` into `out` after the `joint` bytes of remainder standing there, its
// tabs and form feeds cleaned as the shaper does; false for a read that goes the general way
// (another control byte, too long, a joint that would drop more than spaces).
template <bool kWatching, bool kReflow>
[[gnu::always_inline]] inline bool copySimpleRead(const char* from, char* out, std::size_t joint, int tabStop, SimpleRead& read) {
    const char* text = from;
    if (joint > 0) {
        if (kReflow) return false;
        text = LineShaper::skipJointSpaces(text, from + kSkippedSpaces);
        if (*text == ' ') return false;
    }
    const std::size_t length = copyText<kWatching>(text, out + joint, kReadBlocks);
    const char* lineEnd = text + length;
    std::size_t size = joint + length;
    const char* next = afterPlainLineEnd(lineEnd);
    if (next == nullptr) {
        // Tabs and form feeds: their columns count from the read's start, its leading spaces
        // (dropped at a joint) included. A read that a joint would drop more of (a tab or form
        // feed among its leading blanks) goes the general way.
        if ((*lineEnd != '\t' && *lineEnd != '\x0C') || (joint > 0 && length == 0)) return false;
        const std::ptrdiff_t skew = (text - from) - static_cast<std::ptrdiff_t>(joint);
        if (!cleanTabsAndFormFeeds<kWatching>(text, lineEnd, out, size, skew, tabStop)) return false;
        next = afterPlainLineEnd(lineEnd);
        if (next == nullptr) return false;
    }
    if (next - from > static_cast<std::ptrdiff_t>(DosTextReader::kMaxRead) || size > kMaxJoinedLine) return false;
    read = SimpleRead{text, lineEnd, size, next};
    return true;
}

// The page end after the line just ended at `out`, written where the remainder stands (it waits
// in the shaper), which is then copied back after it; false where the writer has too little
// room left for the next line (the remainder kept in the shaper).
[[gnu::always_inline]] inline bool writePageEnd(LineShaper& shaper, PageWriter& pages, char*& out, std::size_t joint) {
    DosTextWriter& target = pages.target();
    shaper.keepRemainder(out, joint);
    target.keep(static_cast<std::size_t>(out - target.spare()));
    pages.writePageEnd();
    out = target.spare();
    if (target.spareSize() < kSimpleLineRoom) return false;
    copyBlocks(out, shaper.remainder().data(), joint);
    return true;
}

template <bool kWatching, bool kReflow>
SimpleStop writeSimpleLines(DosTextReader& source, LineShaper& shaper, PageWriter& pages) {
    const std::string_view unread = source.unread();
    DosTextWriter& target = pages.target();
    if (unread.size() + source.padding() <= kReadReach) return SimpleStop::ReaderLow;
    if (target.spareSize() < kSimpleLineRoom) return SimpleStop::WriterLow;
    // Under REFLOW a read that goes on with the line before takes that line's hanging indent;
    // under TABS its stops count from that line's start.
    if (kReflow && (!shaper.remainder().empty() || source.nextContinues())) return SimpleStop::NeedsShaping;
    if (shaper.rules().tabStop > 0 && source.nextContinues()) return SimpleStop::NeedsShaping;
    const char* from = unread.data();
    const char* const last = from + unread.size() + source.padding() - kReadReach;
    const char* const dataEnd = from + unread.size();
    const Fill* const fills = pages.fills();
    // A copy of the page rules, kept in the loop: stores through `out` could otherwise change it.
    PageRules rules = pages.rules();
    char* out = target.spare();
    char* outLast = out + (target.spareSize() - kSimpleLineRoom);
    std::size_t joint = shaper.remainder().size();
    copyBlocks(out, shaper.remainder().data(), joint);
    bool remainderKept = false;  // else it stands at `out` when the loop ends
    SimpleStop stop = SimpleStop::NeedsShaping;
    for (;;) {
        if (from >= last || out > outLast) {
            stop = from >= last ? SimpleStop::ReaderLow : SimpleStop::WriterLow;
            break;
        }
        SimpleRead read;
        if (!copySimpleRead<kWatching, kReflow>(from, out, joint, shaper.rules().tabStop, read)) break;
        const char* const lineEnd = read.lineEnd;
        const std::size_t size = read.size;
        const char* const next = read.next;
        // Under REFLOW a line wider than the screen is wrapped the general way, by its paragraph.
        if (kReflow && size > kTextWidth) break;
        const bool empty = lineEnd == from;
        from = next;
        if (!rules.keeps(empty)) {
            // Once an empty line is dropped, so is every empty line right after it (the run only
            // grows past the limit): a run of line feeds goes at once.
            if (empty) from += countLeading(from, static_cast<std::size_t>(dataEnd - from), '\n');
            continue;
        }
        if (size <= kTextWidth) {
            out = endLine(out, size, fills);
            joint = 0;
        } else {
            out = endCutLine(out, size, fills, joint);
        }
        if (rules.lineDone()) {
            if (!writePageEnd(shaper, pages, out, joint)) {
                remainderKept = true;
                stop = SimpleStop::WriterLow;
                break;
            }
            outLast = out + (target.spareSize() - kSimpleLineRoom);
        }
    }
    if (!remainderKept) shaper.keepRemainder(out, joint);
    target.keep(static_cast<std::size_t>(out - target.spare()));
    pages.rules() = rules;
    source.take(static_cast<std::size_t>(from - unread.data()));
    return stop;
}

// The loop made for what this run needs: watching for bytes from 80 up or not, REFLOW or not.
// The DOS build, whose code must fit 64 KiB, keeps one: REFLOW's lines, and lines with bytes from
// 80 up once the reader no longer watches for them, go the general way there.
SimpleStop writeSimpleLinesFor(DosTextReader& source, LineShaper& shaper, PageWriter& pages) {
#if defined(__SSE2__)
    const bool watching = source.watchingForHighBytes();
    if (shaper.rules().reflow) {
        return watching ? writeSimpleLines<true, true>(source, shaper, pages) : writeSimpleLines<false, true>(source, shaper, pages);
    }
    return watching ? writeSimpleLines<true, false>(source, shaper, pages) : writeSimpleLines<false, false>(source, shaper, pages);
#else
    if (shaper.rules().reflow) return SimpleStop::NeedsShaping;
    return writeSimpleLines<true, false>(source, shaper, pages);
#endif
}

// REFLOW's new paragraph: the pending remainder as lines of its own. Kept out of the line loop,
// which stays as short as it was without REFLOW.
[[gnu::noinline]] void writeOutRemainder(LineShaper& shaper, PageWriter& pages) { shaper.flush(pages); }

}  // namespace

WriteOutcome writeDisplayFile(DosTextReader& source, DosTextWriter& target, const DisplaySettings& settings,
                              WriteOptions options) {
    const PageLayout layout = layoutPages(settings);
    writePreamble(target, settings);
    writeHeader(target, settings, layout);

    // With colour codes in the text, each page end sets the colour they leave in force.
    const bool codes = settings.colorCodes.any();
    PageWriter pages(target,
                     storedForm(std::string(settings.textOnBackground ? kPaintedLines : "\n") +
                                (codes ? layout.pageBreakBeforeText : layout.pageBreak)),
                     settings.textOnBackground, PageRules(settings.maxBlank, layout.firstLinesPerPage, layout.laterLinesPerPage),
                     ColorInForce{codes, codes ? settings.textAttribute : std::nullopt});

    // The blank-line limit looks at each line as read, before shaping: a line holding only a
    // form feed is not empty, and a dropped empty line leaves a pending remainder waiting.
    // With REFLOW a new paragraph first writes out what is pending, even when the limit then
    // drops its empty line.
    LineShaper shaper(ShapingRules{settings.tabStop, settings.reflow, codes});
    const auto shapeOne = [&shaper, &pages](std::string_view line, bool clean, bool continued, bool goesOn) {
        if (shaper.startsNewParagraph(line, continued)) writeOutRemainder(shaper, pages);
        if (pages.rules().keeps(line.empty())) shaper.shape(line, clean, continued, goesOn, pages);
    };
    // The codes are turned before the line is shaped, so that they take no column.
    ColorCodeTranslator translator(settings.colorCodes, settings.textAttribute);
    std::string translated;
    ReadResult end = ReadResult::Line;
    std::string_view line;
    // The first failed write ends the run: an endless source into a closed pipe or a full disk
    // would otherwise be read on for ever.
    while (end == ReadResult::Line && !target.failed()) {
        // Lines are written the simple way while they can be; a buffer running low is
        // refilled or flushed first (the reader's end pads it), and only what needs shaping
        // goes the general way.
        const SimpleStop stop =
            options.simpleLines && !codes ? writeSimpleLinesFor(source, shaper, pages) : SimpleStop::NeedsShaping;
        if (stop == SimpleStop::ReaderLow) {
            const std::size_t padded = source.padding();
            if (source.readMore() || source.padding() > padded) continue;
        }
        if (stop == SimpleStop::WriterLow) {
            if (target.spareSize() < kSimpleLineRoom && target.buffered() > 0) target.flush();
            if (target.spareSize() >= kSimpleLineRoom) continue;
        }
        end = source.readLine(line);
        if (end != ReadResult::Line) break;
        if (codes) {
            translated.clear();
            translator.translate(line, source.nextContinues(), translated);
            line = translated;
        }
        shapeOne(line, source.clean(), source.continued(), source.nextContinues());
    }
    if (end == ReadResult::Error) return WriteOutcome::SourceUnreadable;
    if (target.failed()) return WriteOutcome::TargetUnwritable;
    if (codes) {
        const std::string rest = translator.leftOver();
        if (!rest.empty()) shapeOne(rest, true, true, false);
    }
    shaper.flush(pages);

    if (pages.rules().pageStarted()) {
        target.write(kPaintedLines);
        target.write(layout.fullPromptColor);
        target.write(kEnterText);
        target.write("\n");
    }
    return WriteOutcome::Written;
}

}  // namespace tolmex
