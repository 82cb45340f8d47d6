/*
 * Checks what layoutPages makes of the display settings: lines per page, colour codes, the blurb
 * line and the page break. The layout tests start from colours() and change a few settings, so a
 * different result comes from those. The centring of the blurb is also checked on its own, over a
 * range of widths.
 */
#include "display/page_layout.hpp"

#include <gtest/gtest.h>

#include "display/avatar.hpp"
#include "support/bytes.hpp"

namespace tolmex {
namespace {

using test::hex;

// The attributes 0F and 0E appear as 10 and the value with its top bit set, 8F and 8E; the blurb's
// 2F further down stands as it is.
const std::string kWhite = "\x16\x01\x10\x8F";
const std::string kYellow = "\x16\x01\x10\x8E";

DisplaySettings colours() {
    DisplaySettings settings;
    settings.textAttribute = 0x0F;
    settings.promptAttribute = 0x0E;
    return settings;
}

TEST(PageLayout, WithoutABlurbEveryPageHolds21Lines) {
    DisplaySettings settings = colours();
    settings.blink = true;
    const PageLayout layout = layoutPages(settings);
    EXPECT_EQ(layout.firstLinesPerPage, 21);
    EXPECT_EQ(layout.laterLinesPerPage, 21);
    EXPECT_EQ(hex(layout.fullPromptColor), "16 01 10 8E 16 02");
    // The page break carries no blink code.
    EXPECT_EQ(layout.pageBreak, kYellow + std::string(kMorePrompt) + kWhite);
    EXPECT_TRUE(layout.blurbLine.empty());
}

TEST(PageLayout, ABlurbTakesTheFullPromptColourAndItsFillOnlyOnItsOwnBackground) {
    DisplaySettings settings = colours();
    settings.blink = true;
    settings.blurb = "Hi";
    settings.blurbOnBackground = true;
    const PageLayout layout = layoutPages(settings);
    EXPECT_EQ(hex(layout.blurbColor), "16 01 10 8E 16 02");
    // 38 spaces and 2 letters leave 39 of the 79 columns, so the fill counts 27 in hex.
    EXPECT_EQ(hex(layout.blurbLine), hex(std::string(38, ' ') + "Hi\x19\x20\x27"));
    EXPECT_EQ(layout.firstLinesPerPage, 20);
    EXPECT_EQ(layout.laterLinesPerPage, 21);
    EXPECT_EQ(layout.pageBreak, kYellow + std::string(kMorePrompt) + kWhite);
}

TEST(PageLayout, ARepeatedBlurbStartsEveryPageBreak) {
    DisplaySettings settings = colours();
    settings.blurb = "Hi";
    settings.blurbAttribute = 0x2F;
    settings.blurbRepeat = true;
    settings.pagePrompt = PagePrompt::Enter;
    const PageLayout layout = layoutPages(settings);
    // The blurb takes one of the 21 lines on each page that shows it, so repeating it costs the
    // later pages a line too.
    EXPECT_EQ(layout.laterLinesPerPage, 20);
    EXPECT_EQ(layout.pageBreak, kYellow + std::string(kEnterPrompt) + "\x16\x01\x2F" + std::string(38, ' ') + "Hi\n" + kWhite);
}

// The blurb stands in the middle of 79 columns; one of 79 or more stays as written.
TEST(PageLayout, TheBlurbIsCentred) {
    struct Case {
        std::string text;
        std::size_t spaces;
    };
    // Half the free columns, rounded down: (79 - 2) / 2 gives 38. Spaces in the text count towards
    // its width.
    const Case cases[] = {{"", 39}, {"Hi", 38}, {"Hello", 37}, {"second", 36}, {" Weekly news ", 33},
                          {std::string(78, 'x'), 0}, {std::string(90, 'x'), 0}};
    for (const Case& c : cases) EXPECT_EQ(centred(c.text), std::string(c.spaces, ' ') + c.text) << c.text;
}

}  // namespace
}  // namespace tolmex
