/*
 * Folds only ASCII letters, byte by byte, so bytes from 80 up must match exactly and the locale
 * plays no part.
 */
#include "textio/ascii.hpp"

namespace tolmex {

std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& byte : result) byte = upperAscii(byte);
    return result;
}

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

}  // namespace tolmex
