/*
 * Builds each recurring string once: the colour codes first, then the page break as prompt colour,
 * prompt text and text colour. Without a blurb the layout ends there, with the default line
 * counts. A repeated blurb replaces that page break with a longer one that ends in the blurb line.
 */
#include "display/page_layout.hpp"

#include "display/avatar.hpp"

namespace tolmex {

std::string centred(std::string_view text) {
    // The width test keeps the unsigned subtraction from wrapping. A 10-byte text gets (79 - 10) /
    // 2 = 34 spaces.
    const std::size_t spaces = text.size() < kTextWidth ? (kTextWidth - text.size()) / 2 : 0;
    std::string blurb(spaces, ' ');
    blurb += text;
    return blurb;
}

PageLayout layoutPages(const DisplaySettings& settings) {
    PageLayout layout;
    const std::string promptColor = colorCode(settings.promptAttribute);
    const std::string_view pagePrompt = promptText(settings.pagePrompt);
    layout.textColor = colorCode(settings.textAttribute);
    layout.fullPromptColor = promptColor + blinkCode(settings.blink);
    // The standard page break carries no blink code; a repeated blurb's does.
    layout.pageBreak = promptColor;
    layout.pageBreak += pagePrompt;
    layout.pageBreak += layout.textColor;
    if (!settings.blurb) return layout;

    layout.blurbColor = settings.blurbAttribute ? colorCode(settings.blurbAttribute) : layout.fullPromptColor;
    layout.blurbLine = centred(*settings.blurb);
    if (settings.blurbOnBackground) layout.blurbLine += fillCode(layout.blurbLine.size()).view();
    if (settings.blurbRepeat) {
        layout.pageBreak = layout.fullPromptColor;
        layout.pageBreak += pagePrompt;
        layout.pageBreak += layout.blurbColor + layout.blurbLine + "\n" + layout.textColor;
        layout.laterLinesPerPage = kLinesPerPageUnderBlurb;
    }
    layout.firstLinesPerPage = kLinesPerPageUnderBlurb;
    return layout;
}

}  // namespace tolmex
