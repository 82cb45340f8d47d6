#include "display/display_writer.hpp"

#include <cstdint>

#include "display/fill.hpp"
#include "display/line_shaper.hpp"
#include "display/page_layout.hpp"

namespace tolmex {

namespace {
// Two lines of 79 painted spaces, the cursor back up onto the first: ends a page or the file.
constexpr std::string_view kPaintedLines{"\x19\x20\x4F\n\x19\x20\x4F\x16\x03\n"};
constexpr std::string_view kHeaderStart{"\x0B\x0C"};
constexpr Fill kNoFill{};

void writePreamble(DosTextWriter& target, const DisplaySettings& settings) {
    if (!settings.exitFileCommand.empty()) {
        target.write(settings.exitFileCommand);
        target.write("\n");
    }
    if (!settings.logFileCommand.empty()) {
        target.write(settings.logFileCommand);
        target.write("\n\x0FP\n");
    }
    if (settings.startWithForceByte) target.write("\x02");
}

// Clears the screen and sets the colours; the blurb line stands first unless it is deferred.
void writeHeader(DosTextWriter& target, const DisplaySettings& settings, const PageLayout& layout) {
    target.write(kHeaderStart);
    if (!layout.blurbLine.empty() && !settings.blurbDefer) {
        target.write(layout.blurbColor);
        target.write(layout.blurbLine);
        target.write("\n");
    }
    target.write(settings.textColor);
}

// Fills, writes and counts the output lines; a full page gets its page break.
struct PageWriter {
    DosTextWriter& target;
    // What ends every full page, translated once: the page-end lines and the page-break string.
    const std::string& storedPageEnd;
    bool onBackground;
    std::int16_t maxBlank;
    int linesPerPage;
    int laterLinesPerPage;
    int lineCount = 0;
    std::int64_t blankRun = 0;  // consecutive empty source lines; set to the limit at each page break

    void operator()(std::string_view line) {
        const Fill& fill = onBackground ? fillCode(line.size()) : kNoFill;
        target.writeLine(line, fill.bytes, fill.size);
        if (++lineCount == linesPerPage) {
            target.writeStored(storedPageEnd);
            lineCount = 0;
            blankRun = maxBlank;
            linesPerPage = laterLinesPerPage;
        }
    }
};

// REFLOW's new paragraph: the pending remainder as lines of its own. Kept out of the line loop,
// which stays as short as it was without REFLOW.
[[gnu::noinline]] void writeOutRemainder(LineShaper& shaper, PageWriter& pages) { flushRemainder(shaper, pages); }

}  // namespace

WriteOutcome writeDisplayFile(DosTextReader& source, DosTextWriter& target, const DisplaySettings& settings) {
    const PageLayout layout = layoutPages(settings);
    writePreamble(target, settings);
    writeHeader(target, settings, layout);

    const std::string storedPageEnd =
        storedForm(std::string(settings.textOnBackground ? kPaintedLines : "\n") + layout.pageBreak);
    PageWriter pages{target, storedPageEnd, settings.textOnBackground, settings.maxBlank, layout.firstLinesPerPage,
                     layout.laterLinesPerPage};

    // The blank-line limit looks at each line as read, before shaping: a line holding only a
    // form feed is not empty, and a dropped empty line leaves a pending remainder waiting.
    // With REFLOW a new paragraph first writes out what is pending, even when the limit then
    // drops its empty line.
    LineShaper shaper;
    shaper.rules = ShapingRules{settings.tabStop, settings.reflow};
    const ReadResult end = source.readLines([&shaper, &pages](std::string_view line, bool clean, bool continued) {
        if (startsNewParagraph(shaper, line, continued)) writeOutRemainder(shaper, pages);
        if (pages.maxBlank != 0) pages.blankRun = line.empty() ? pages.blankRun + 1 : 0;
        if (pages.blankRun <= pages.maxBlank) shapeLine(shaper, line, clean, continued, pages);
    });
    if (end == ReadResult::Error) return WriteOutcome::SourceUnreadable;
    flushRemainder(shaper, pages);

    if (pages.lineCount > 0) {
        target.write(kPaintedLines);
        target.write(layout.fullPromptColor);
        target.write(kEnterText);
        target.write("\n");
    }
    return WriteOutcome::Written;
}

}  // namespace tolmex
