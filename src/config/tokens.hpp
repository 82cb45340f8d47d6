#pragma once

#include <cstdint>
#include <string_view>

#include "textio/ascii.hpp"
#include "textio/text_reader.hpp"

namespace tolmex {

// Splits a config line into tokens. A token is found by skipping separators, then taking bytes
// up to the next separator, which is consumed.
class TokenCursor {
public:
    explicit TokenCursor(std::string_view line) : rest_(line) {}

    // Separators: space, ";", "%", tab, line feed. Empty when only separators are left.
    std::string_view nextToken();
    // The BLURBTEXT text: the same, but spaces do not separate.
    std::string_view nextText();

private:
    std::string_view take(std::string_view separators);
    std::string_view rest_;
};

// The program's own block in a config file.
inline constexpr std::string_view kBlockName = "tolmex";

// Follows BEGIN and END of the program's block; true when `keyword` was one of them (END only
// counts inside the block), its argument then taken from `cursor`.
bool followBlock(std::string_view keyword, TokenCursor& cursor, bool& inBlock);

// Hands each line of a config file that is not a comment to `apply(line)` until it returns
// false. A line starting with a separator, or empty, is a comment; the first line loses the
// UTF-8 mark a modern editor may put there. False on a read error.
template <typename Apply>
bool forEachStatementLine(DosTextReader& config, Apply&& apply) {
    constexpr std::string_view kUtf8Mark{"\xEF\xBB\xBF"};
    std::string_view line;
    for (bool first = true;; first = false) {
        const ReadResult result = config.readLine(line);
        if (result == ReadResult::End) return true;
        if (result == ReadResult::Error) return false;
        if (first && line.substr(0, kUtf8Mark.size()) == kUtf8Mark) line.remove_prefix(kUtf8Mark.size());
        const bool comment = line.empty() || line[0] == ' ' || line[0] == ';' || line[0] == '%' || line[0] == '\t';
        if (!comment && !apply(line)) return true;
    }
}

// MAXBLANK's number: white space, one optional sign, decimal digits; modulo 65536, signed.
std::int16_t parseMaxBlank(std::string_view argument);

}  // namespace tolmex
