#include "display/page_layout.hpp"

#include "display/fill.hpp"

namespace tolmex {

PageLayout layoutPages(const DisplaySettings& settings) {
    PageLayout layout;
    layout.fullPromptColor = settings.promptColor + settings.blinkCode;
    // The standard page break carries no blink code; a repeated blurb's does.
    layout.pageBreak = settings.promptColor + settings.pagePrompt + settings.textColor;
    if (settings.blurb.empty()) return layout;

    layout.blurbColor = settings.blurbColor.empty() ? layout.fullPromptColor : settings.blurbColor;
    layout.blurbLine = settings.blurb;
    if (settings.blurbOnBackground) layout.blurbLine += fillCode(settings.blurb.size()).view();
    if (settings.blurbRepeat) {
        layout.pageBreak = layout.fullPromptColor + settings.pagePrompt + layout.blurbColor + layout.blurbLine + "\n" +
                           settings.textColor;
        layout.laterLinesPerPage = kLinesPerPageUnderBlurb;
    }
    layout.firstLinesPerPage = kLinesPerPageUnderBlurb;
    return layout;
}

}  // namespace tolmex
