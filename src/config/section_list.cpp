/*
 * Gathers section labels in one pass: every statement line gets its own cursor, followBlock tracks
 * from line to line whether the block is open, and START lines inside it add their labels.
 */
#include "config/section_list.hpp"

#include <algorithm>

#include "config/tokens.hpp"

namespace tolmex {

std::optional<std::vector<std::string>> sectionLabels(DosTextReader& config) {
    std::vector<std::string> labels;
    bool inBlock = false;
    const bool read = forEachStatementLine(config, [&](std::string_view line) {
        TokenCursor cursor(line);
        const std::string_view keyword = cursor.nextToken();
        if (!followBlock(keyword, cursor, inBlock) && sameWord(keyword, "START") && inBlock) {
            // A START without a label names no section that a command line could ask for.
            const std::string_view label = cursor.nextToken();
            const bool known = std::any_of(labels.begin(), labels.end(), [&](const std::string& seen) { return sameWord(seen, label); });
            if (!label.empty() && !known) labels.emplace_back(label);
        }
        // Reading goes on after END, so a block opened again later adds its labels too.
        return true;
    });
    if (!read) return std::nullopt;
    return labels;
}

}  // namespace tolmex
