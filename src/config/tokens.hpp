#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/function_ref.hpp"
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

// An offset in the config file: as far as seeking in it reaches.
using ConfigOffset = unsigned long;

// Where a read of the config file starts, for reading the file again from there.
struct ConfigPlace {
    ConfigOffset offset = 0;  // the bytes before it (of the text as decoded, for a UTF-16 file)
    ConfigOffset read = 0;    // the reads before it
    std::size_t line = 0;     // the lines begun before it
    bool continues = false;   // it goes on with the line of the read before it
    bool utf8File = false;    // the file starts with the UTF-8 mark
};

// One read of a config file.
struct ConfigLine {
    std::string_view text;   // without its 0A; the first line without the UTF-8 mark an editor may put there
    std::size_t number = 0;  // the file's line it belongs to, from 1
    bool continued = false;  // the rest of a line longer than one read (254 bytes)
    bool utf8File = false;   // the file starts with the UTF-8 mark
    ConfigPlace at;          // where it starts
    ConfigPlace next;        // where the read after it starts
};

// A line starting with a separator, or empty, is a comment.
inline bool isComment(std::string_view text) {
    return text.empty() || text[0] == ' ' || text[0] == ';' || text[0] == '%' || text[0] == '\t';
}

// Hands each read of a config file, comments included, to `visit(line)` until it returns false.
// False on a read error. A reader set at `from` (a place met before) starts there: the reads are
// numbered on from it, and the file's start has been read already.
bool forEachConfigLine(DosTextReader& config, FunctionRef<bool(const ConfigLine&)> visit, const ConfigPlace& from = {});

// MAXBLANK's argument is a plain number: an optional sign and decimal digits, nothing else.
bool isPlainNumber(std::string_view argument);

// MAXBLANK's number: white space, one optional sign, decimal digits; modulo 65536, signed.
std::int16_t parseMaxBlank(std::string_view argument);

}  // namespace tolmex
