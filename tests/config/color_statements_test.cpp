#include "config/color_statements.hpp"

#include <gtest/gtest.h>

#include "support/run_binary.hpp"

namespace tolmex {
namespace {

using testing::hex;

TEST(ColorStatements, SetBackgroundFlagsThatLaterStatementsNeverClear) {
    RunSettings settings;
    EXPECT_FALSE(applyTextColor("WHITE_ON_BLUE", settings));
    EXPECT_TRUE(settings.textOnBackground);
    EXPECT_FALSE(applyTextColor("WHITE", settings));
    EXPECT_EQ(hex(settings.textColor), "16 01 10 8F");
    EXPECT_TRUE(settings.textOnBackground);

    EXPECT_FALSE(applyBlurbColor("YELLOW", settings));
    EXPECT_FALSE(settings.blurbOnBackground);
    EXPECT_FALSE(applyBlurbColor("WHITE_ON_GREEN", settings));
    EXPECT_EQ(hex(settings.blurbColor), "16 01 2F");
    EXPECT_TRUE(settings.blurbOnBackground);

    EXPECT_FALSE(applyPromptColor("WHITE_ON_RED", settings));
    EXPECT_EQ(hex(settings.promptColor), "16 01 4F");
}

TEST(ColorStatements, RefuseWithTheNameAsWritten) {
    RunSettings settings;
    EXPECT_EQ(applyTextColor("black", settings)->message, "Unknown TextColor: `black'\n");
    EXPECT_EQ(applyPromptColor("Purple", settings)->message, "Unknown PromptColor: `Purple'\n");
    EXPECT_EQ(applyBlurbColor("", settings)->message, "Unknown BlurbColor: `'\n");
    EXPECT_TRUE(settings.textColor.empty());
}

}  // namespace
}  // namespace tolmex
