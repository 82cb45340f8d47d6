/*
 * Turns the display settings into the strings and line counts that recur while pages are written.
 * The layout without a blurb is built first and returned as it stands when none is set. Otherwise
 * the blurb is translated, centred and filled in that order, since each step measures or extends
 * the result before it.
 */
#include "display/page_layout.hpp"

#include "display/avatar.hpp"
#include "display/color_codes.hpp"

namespace tolmex {

std::string centred(std::string_view text, bool codesTakeNoColumn) {
    const std::size_t columns = codesTakeNoColumn ? visibleColumns(text) : text.size();
    // Ten columns give (79 - 10) / 2 = 34 spaces, the odd one falling on the right; the test keeps
    // the unsigned subtraction from wrapping.
    const std::size_t spaces = columns < kTextWidth ? (kTextWidth - columns) / 2 : 0;
    std::string blurb(spaces, ' ');
    blurb += text;
    return blurb;
}

PageLayout layoutPages(const DisplaySettings& settings) {
    PageLayout layout;
    layout.firstLinesPerPage = layout.laterLinesPerPage = linesPerPage(settings.pageLength, false);
    const std::string promptColor = colorCode(settings.promptAttribute);
    const std::string_view pagePrompt = promptText(settings.pagePrompt);
    layout.textColor = colorCode(settings.textAttribute);
    layout.fullPromptColor = promptColor + blinkCode(settings.blink);
    // The standard page break carries no blink code; a repeated blurb's does.
    layout.pageBreakBeforeText = promptColor;
    layout.pageBreakBeforeText += pagePrompt;
    layout.pageBreak = layout.pageBreakBeforeText + layout.textColor;
    if (!settings.blurb) return layout;

    layout.blurbColor = settings.blurbAttribute ? colorCode(settings.blurbAttribute) : layout.fullPromptColor;
    const bool codes = settings.colorCodes.any();
    std::string blurb = *settings.blurb;
    if (codes) {
        // The blurb's codes start from its own colour (the prompt's, which may blink).
        const std::optional<int> blurbAttribute = settings.blurbAttribute ? settings.blurbAttribute : settings.promptAttribute;
        // Blink is added only to a borrowed prompt attribute, in step with blurbColor; with
        // neither attribute set, no colour is in force.
        const std::optional<int> inForce =
            blurbAttribute ? std::optional<int>(*blurbAttribute | (!settings.blurbAttribute && settings.blink ? kBlinkAttribute : 0))
                           : std::nullopt;
        blurb = ColorCodeTranslator(settings.colorCodes, inForce).translated(blurb);
    }
    layout.blurbLine = centred(blurb, codes);
    // Measured after centring, so the leading spaces count: the ten-column blurb gives 44.
    if (settings.blurbOnBackground) layout.blurbLine += fillCode(codes ? visibleColumns(layout.blurbLine) : layout.blurbLine.size()).view();
    if (settings.blurbRepeat) {
        layout.pageBreakBeforeText = layout.fullPromptColor;
        layout.pageBreakBeforeText += pagePrompt;
        layout.pageBreakBeforeText += layout.blurbColor + layout.blurbLine + "\n";
        // Built again because the earlier pageBreak holds a copy of the replaced string.
        layout.pageBreak = layout.pageBreakBeforeText + layout.textColor;
        layout.laterLinesPerPage = linesPerPage(settings.pageLength, true);
    }
    // A blurb that isn't repeated changes the first page's count alone.
    layout.firstLinesPerPage = linesPerPage(settings.pageLength, true);
    return layout;
}

}  // namespace tolmex
