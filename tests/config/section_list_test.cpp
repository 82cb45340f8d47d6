/*
 * Runs config text held in memory through sectionLabels and compares the labels it lists. Each
 * table row holds a config and its expected labels; labelsOf builds the source, buffer and reader
 * in between.
 */
#include "config/section_list.hpp"

#include <gtest/gtest.h>

namespace tolmex {
namespace {

std::optional<std::vector<std::string>> labelsOf(const std::string& config) {
    MemorySource source(config);
    // Every config but the empty one is longer than 32 bytes, so labels are gathered across
    // refills of this buffer.
    char buffer[32];
    DosTextReader reader(source, buffer, sizeof buffer);
    return sectionLabels(reader);
}

TEST(SectionLabels, StartsInsideTheBlockInTheirFirstOrder) {
    struct Case {
        const char* name;
        std::string config;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"two sections", "BEGIN tolmex\nSTART a\nSTOP a\nSTART b\nSTOP b\nEND tolmex\n", {"a", "b"}},
        {"a label again in another case", "BEGIN tolmex\nSTART News\nSTOP News\nSTART x\nSTOP x\nSTART NEWS\nSTOP NEWS\nEND tolmex\n",
         {"News", "x"}},
        {"outside the block or in another", "START out\nBEGIN other\nSTART theirs\nEND other\nBEGIN TOLMEX\nSTART ours\nEND tolmex\n",
         {"ours"}},
        {"comments and indented lines", "BEGIN tolmex\n;START c\n START i\n%START p\nstart \t lower ;x\nEND tolmex\n", {"lower"}},
        {"a START without a label", "BEGIN tolmex\nSTART\nSTART ;\nEND tolmex\n", {}},
        {"the UTF-8 mark", "\xEF\xBB\xBF" "BEGIN tolmex\nSTART m\nEND tolmex\n", {"m"}},
        {"no block", "", {}},
    };
    // A plain vector never equals an empty optional, so rows with no labels need an empty list,
    // not nullopt.
    for (const Case& c : cases) EXPECT_EQ(labelsOf(c.config), c.labels) << c.name;
}

}  // namespace
}  // namespace tolmex
