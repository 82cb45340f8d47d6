#include "display/page_layout.hpp"

#include <gtest/gtest.h>

#include "support/bytes.hpp"

namespace tolmex {
namespace {

using test::hex;

DisplaySettings colours() {
    DisplaySettings settings;
    settings.textColor = "\x16\x01\x10\x8F";
    settings.promptColor = "\x16\x01\x10\x8E";
    return settings;
}

TEST(PageLayout, WithoutABlurbEveryPageHolds21Lines) {
    DisplaySettings settings = colours();
    settings.blinkCode = "\x16\x02";
    const PageLayout layout = layoutPages(settings);
    EXPECT_EQ(layout.firstLinesPerPage, 21);
    EXPECT_EQ(layout.laterLinesPerPage, 21);
    EXPECT_EQ(hex(layout.fullPromptColor), "16 01 10 8E 16 02");
    // The page break carries no blink code.
    EXPECT_EQ(layout.pageBreak, settings.promptColor + std::string(kMorePrompt) + settings.textColor);
    EXPECT_TRUE(layout.blurbLine.empty());
}

TEST(PageLayout, ABlurbTakesTheFullPromptColourAndItsFillOnlyOnItsOwnBackground) {
    DisplaySettings settings = colours();
    settings.blinkCode = "\x16\x02";
    settings.blurb = "Hi";
    settings.blurbOnBackground = true;
    const PageLayout layout = layoutPages(settings);
    EXPECT_EQ(hex(layout.blurbColor), "16 01 10 8E 16 02");
    EXPECT_EQ(hex(layout.blurbLine), "48 69 19 20 4D");
    EXPECT_EQ(layout.firstLinesPerPage, 20);
    EXPECT_EQ(layout.laterLinesPerPage, 21);
    EXPECT_EQ(layout.pageBreak, settings.promptColor + std::string(kMorePrompt) + settings.textColor);
}

TEST(PageLayout, ARepeatedBlurbStartsEveryPageBreak) {
    DisplaySettings settings = colours();
    settings.blurb = "Hi";
    settings.blurbColor = "\x16\x01\x2F";
    settings.blurbRepeat = true;
    settings.pagePrompt = kEnterPrompt;
    const PageLayout layout = layoutPages(settings);
    EXPECT_EQ(layout.laterLinesPerPage, 20);
    EXPECT_EQ(layout.pageBreak, settings.promptColor + std::string(kEnterPrompt) + "\x16\x01\x2FHi\n" + settings.textColor);
}

}  // namespace
}  // namespace tolmex
