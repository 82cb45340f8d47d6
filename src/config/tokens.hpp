#pragma once

#include <cstdint>
#include <string_view>

#include "textio/ascii.hpp"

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

// A line that starts with a separator is a comment, and so is an empty one (it held only its
// line feed, or began with 00).
bool isCommentLine(std::string_view line);

// The first line of a config file without the UTF-8 mark a modern editor may put there.
std::string_view withoutUtf8Mark(std::string_view line);

// MAXBLANK's number: white space, one optional sign, decimal digits; modulo 65536, signed.
std::int16_t parseMaxBlank(std::string_view argument);

}  // namespace tolmex
