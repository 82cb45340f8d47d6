#pragma once

#include <cstddef>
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

    // Separators: space, ";", "%", tab, line feed. Empty when only separators are left. A token
    // may be set in double quotes to hold separators: "C:\My BBS\news.txt".
    std::string_view nextToken();
    // The BLURBTEXT text: the same, but spaces do not separate.
    std::string_view nextText();
    // The words after the last token up to a ";" or "%", which starts a comment there: what a
    // statement taking one word ignores. Empty when the token itself ended at a ";" or "%".
    std::string_view wordsBeforeComment() const;

private:
    std::string_view take(std::string_view separators);
    std::string_view rest_;
    char ended_ = '\0';  // the separator that ended the last token
};

// The program's own block in a config file.
inline constexpr std::string_view kBlockName = "tolmex";

// Follows BEGIN and END of the program's block; true when `keyword` was one of them (END only
// counts inside the block), its argument then taken from `cursor`.
bool followBlock(std::string_view keyword, TokenCursor& cursor, bool& inBlock);

// One read of a config file.
struct ConfigLine {
    std::string_view text;   // without its 0A; the first line without the UTF-8 mark an editor may put there
    std::size_t number = 0;  // the file's line it belongs to, from 1
    bool continued = false;  // the rest of a line longer than one read (254 bytes)
    bool utf8File = false;   // the file starts with the UTF-8 mark
};

// A line starting with a separator, or empty, is a comment.
inline bool isComment(std::string_view text) {
    return text.empty() || text[0] == ' ' || text[0] == ';' || text[0] == '%' || text[0] == '\t';
}

// Hands each read of a config file, comments included, to `apply(line)` until it returns
// false. False on a read error.
template <typename Apply>
bool forEachConfigLine(DosTextReader& config, Apply&& apply) {
    constexpr std::string_view kUtf8Mark{"\xEF\xBB\xBF"};
    std::string_view text;
    std::size_t number = 0;
    bool utf8File = false;
    for (bool first = true;; first = false) {
        const ReadResult result = config.readLine(text);
        if (result == ReadResult::End) return true;
        if (result == ReadResult::Error) return false;
        if (first && text.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
            text.remove_prefix(kUtf8Mark.size());
            utf8File = true;
        }
        if (!config.continued()) ++number;
        if (!apply(ConfigLine{text, number, config.continued(), utf8File})) return true;
    }
}

// MAXBLANK's argument is a plain number: an optional sign and decimal digits, nothing else.
bool isPlainNumber(std::string_view argument);

// MAXBLANK's number: white space, one optional sign, decimal digits; modulo 65536, signed.
std::int16_t parseMaxBlank(std::string_view argument);

}  // namespace tolmex
