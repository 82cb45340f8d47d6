#include "display/display_writer.hpp"

#include <cstdint>

#include "display/fill.hpp"
#include "display/line_shaper.hpp"
#include "driver/messages.hpp"

namespace tolmex {

namespace {
// Two lines of 79 painted spaces, the cursor back up onto the first: ends a page or the file.
constexpr std::string_view kPaintedLines{"\x19\x20\x4F\n\x19\x20\x4F\x16\x03\n"};
constexpr std::string_view kHeaderStart{"\x0B\x0C"};
constexpr Fill kNoFill{};

void writePreamble(DosTextWriter& target, const RunSettings& settings) {
    if (!settings.exitFileCommand.empty()) {
        target.write(settings.exitFileCommand);
        target.write("\n");
    }
    if (!settings.logFileCommand.empty()) {
        target.write(settings.logFileCommand);
        target.write("\n\x0FP\n");
    }
    if (settings.forceByte == '\x02') target.write("\x02");
}

// Writes the header; returns the first page's line count. With a repeated blurb the page-break
// string becomes the prompt, the blurb and the text colour.
int writeHeader(DosTextWriter& target, RunSettings& settings, const std::string& fullPromptColor, std::string& pageBreak) {
    target.write(kHeaderStart);
    if (settings.blurb.empty()) {
        target.write(settings.textColor);
        return 21;
    }
    if (settings.blurbColor.empty()) settings.blurbColor = fullPromptColor;
    if (settings.blurbOnBackground) settings.blurb += fillCode(settings.blurb.size()).view();
    if (settings.blurbRepeat) {
        pageBreak = fullPromptColor + settings.pagePrompt + settings.blurbColor + settings.blurb + "\n" + settings.textColor;
    }
    if (!settings.blurbDefer) {
        target.write(settings.blurbColor);
        target.write(settings.blurb);
        target.write("\n");
    }
    target.write(settings.textColor);
    return 20;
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

}  // namespace

Outcome writeDisplayFile(DosTextReader& source, DosTextWriter& target, RunSettings& settings) {
    const std::string fullPromptColor = settings.promptColor + settings.blinkCode;
    std::string pageBreak = settings.promptColor + settings.pagePrompt + settings.textColor;

    writePreamble(target, settings);
    const int firstLinesPerPage = writeHeader(target, settings, fullPromptColor, pageBreak);
    const std::string storedPageEnd =
        storedForm(std::string(settings.textOnBackground ? kPaintedLines : "\n") + pageBreak);
    PageWriter pages{target, storedPageEnd, settings.textOnBackground, settings.maxBlank, firstLinesPerPage,
                     settings.blurbRepeat ? 20 : 21};

    // The blank-line limit looks at each line as read, before shaping: a line holding only a
    // form feed is not empty, and a dropped empty line leaves a pending remainder waiting.
    LineShaper shaper;
    const ReadResult end = source.readLines([&shaper, &pages](std::string_view line, bool plain) {
        if (pages.maxBlank != 0) pages.blankRun = line.empty() ? pages.blankRun + 1 : 0;
        if (pages.blankRun <= pages.maxBlank) shapeLine(shaper, line, plain, pages);
    });
    if (end == ReadResult::Error) return Error{messageNaming("Can't read source file `%s'\n", settings.sourcePath)};
    flushRemainder(shaper, pages);

    if (pages.lineCount > 0) {
        target.write(kPaintedLines);
        target.write(fullPromptColor);
        target.write(kEnterText);
        target.write("\n");
    }
    return std::nullopt;
}

}  // namespace tolmex
