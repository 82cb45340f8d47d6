/*
 * Applies colour names to a DisplaySettings and checks the attribute, the background flag and the
 * refusal that result. Calls within a test share one settings object, so their order matters. A
 * refusal is compared as the problem's number followed by the refused word.
 */
#include "config/color_statements.hpp"

#include <gtest/gtest.h>

#include "support/bytes.hpp"
#include "support/files.hpp"

namespace tolmex {
namespace {

using test::hex;

TEST(ColorStatements, SetBackgroundFlagsThatLaterStatementsNeverClear) {
    DisplaySettings settings;
    EXPECT_TRUE(applyTextColor("WHITE_ON_BLUE", settings).succeeded());
    EXPECT_TRUE(settings.textOnBackground);
    EXPECT_TRUE(applyTextColor("WHITE", settings).succeeded());
    EXPECT_EQ(settings.textAttribute, 0x0F);
    // The attribute is now 0x0F, which has no background, yet the flag set by WHITE_ON_BLUE stays.
    EXPECT_TRUE(settings.textOnBackground);

    EXPECT_TRUE(applyBlurbColor("YELLOW", settings).succeeded());
    EXPECT_FALSE(settings.blurbOnBackground);
    EXPECT_TRUE(applyBlurbColor("WHITE_ON_GREEN", settings).succeeded());
    // White is 15 and green 2, with the background in the high four bits: 2 * 16 + 15 = 0x2F.
    EXPECT_EQ(settings.blurbAttribute, 0x2F);
    EXPECT_TRUE(settings.blurbOnBackground);

    EXPECT_TRUE(applyPromptColor("WHITE_ON_RED", settings).succeeded());
    EXPECT_EQ(settings.promptAttribute, 0x4F);
}

TEST(ColorStatements, RefuseWithTheNameAsWritten) {
    DisplaySettings settings;
    const auto refusal = [](const ScanOutcome& outcome) {
        return outcome.succeeded() ? "<none>" : std::to_string(static_cast<int>(outcome.error->problem)) + " " + outcome.error->word;
    };
    const auto expected = [](ScanProblem problem, const std::string& word) {
        return std::to_string(static_cast<int>(problem)) + " " + word;
    };
    EXPECT_EQ(refusal(applyTextColor("black", settings)), expected(ScanProblem::UnknownTextColor, "black"));
    EXPECT_EQ(refusal(applyPromptColor("Purple", settings)), expected(ScanProblem::UnknownPromptColor, "Purple"));
    EXPECT_EQ(refusal(applyBlurbColor("", settings)), expected(ScanProblem::UnknownBlurbColor, ""));
    // The refused "black" left the attribute unset instead of storing 0.
    EXPECT_FALSE(settings.textAttribute.has_value());
}

}  // namespace
}  // namespace tolmex
