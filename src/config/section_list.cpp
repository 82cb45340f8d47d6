#include "config/section_list.hpp"

#include <algorithm>

#include "config/tokens.hpp"

namespace tolmex {

std::optional<std::vector<std::string>> sectionLabels(DosTextReader& config) {
    std::vector<std::string> labels;
    bool inBlock = false;
    std::string_view line;
    for (bool first = true;; first = false) {
        const ReadResult result = config.readLine(line);
        if (result == ReadResult::End) break;
        if (result == ReadResult::Error) return std::nullopt;
        if (first) line = withoutUtf8Mark(line);
        if (isCommentLine(line)) continue;
        TokenCursor cursor(line);
        const std::string_view keyword = cursor.nextToken();
        if (sameWord(keyword, "BEGIN")) {
            if (sameWord(cursor.nextToken(), kBlockName)) inBlock = true;
        } else if (sameWord(keyword, "END") && inBlock) {
            if (sameWord(cursor.nextToken(), kBlockName)) inBlock = false;
        } else if (sameWord(keyword, "START") && inBlock) {
            // A START without a label names no section that a command line could ask for.
            const std::string_view label = cursor.nextToken();
            const bool known = std::any_of(labels.begin(), labels.end(), [&](const std::string& seen) { return sameWord(seen, label); });
            if (!label.empty() && !known) labels.emplace_back(label);
        }
    }
    return labels;
}

}  // namespace tolmex
