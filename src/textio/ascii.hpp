#pragma once

#include <string>
#include <string_view>

namespace tolmex {

// ASCII a-z become A-Z; no other byte changes.
constexpr char upperAscii(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte; }

// The text with ASCII letters upper-cased, as messages show file names and labels.
std::string upperCased(std::string_view text);

// True when equal after mapping ASCII a-z to A-Z: how keywords, block names and labels compare.
bool sameWord(std::string_view a, std::string_view b);

}  // namespace tolmex
