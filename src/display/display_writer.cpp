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

struct Pages {
    DosTextWriter& target;
    const RunSettings& settings;
    std::string pageBreak;
    int linesPerPage = 21;
    int lineCount = 0;
    std::int64_t blankRun = 0;
};

void breakPage(Pages& pages) {
    pages.target.write(pages.settings.textOnBackground ? kPaintedLines : std::string_view{"\n"});
    pages.target.write(pages.pageBreak);
    pages.lineCount = 0;
    pages.blankRun = pages.settings.maxBlank;
    pages.linesPerPage = pages.settings.blurbRepeat ? 20 : 21;
}

void writeTextLine(Pages& pages, std::string_view line) {
    const Fill fill = pages.settings.textOnBackground ? fillCode(line.size()) : Fill{};
    pages.target.writeLine(line, fill.view());
    if (++pages.lineCount == pages.linesPerPage) breakPage(pages);
}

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

// Writes the header and returns the first page's line count.
int writeHeader(Pages& pages, RunSettings& settings, const std::string& fullPromptColor) {
    DosTextWriter& target = pages.target;
    target.write(kHeaderStart);
    if (settings.blurb.empty()) {
        target.write(settings.textColor);
        return 21;
    }
    if (settings.blurbColor.empty()) settings.blurbColor = fullPromptColor;
    if (settings.blurbOnBackground) settings.blurb += fillCode(settings.blurb.size()).view();
    if (settings.blurbRepeat) {
        pages.pageBreak = fullPromptColor + settings.pagePrompt + settings.blurbColor + settings.blurb + "\n" + settings.textColor;
    }
    if (!settings.blurbDefer) {
        target.write(settings.blurbColor);
        target.write(settings.blurb);
        target.write("\n");
    }
    target.write(settings.textColor);
    return 20;
}
}  // namespace

Outcome writeDisplayFile(DosTextReader& source, DosTextWriter& target, RunSettings& settings) {
    const std::string fullPromptColor = settings.promptColor + settings.blinkCode;
    Pages pages{target, settings, settings.promptColor + settings.pagePrompt + settings.textColor};

    writePreamble(target, settings);
    pages.linesPerPage = writeHeader(pages, settings, fullPromptColor);

    LineShaper shaper;
    const auto emit = [&pages](std::string_view line) { writeTextLine(pages, line); };
    std::string_view line;
    for (;;) {
        const ReadResult result = source.readLine(line);
        if (result == ReadResult::End) break;
        if (result == ReadResult::Error) return Error{messageNaming("Can't read source file `%s'\n", settings.sourcePath)};
        if (settings.maxBlank != 0) pages.blankRun = line.empty() ? pages.blankRun + 1 : 0;
        if (pages.blankRun > settings.maxBlank) continue;
        shapeLine(shaper, line, emit);
    }
    flushRemainder(shaper, emit);

    if (pages.lineCount > 0) {
        target.write(kPaintedLines);
        target.write(fullPromptColor);
        target.write(kEnterText);
        target.write("\n");
    }
    return std::nullopt;
}

}  // namespace tolmex
