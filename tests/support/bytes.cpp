/*
 * Builds the config text and expected bytes that tests compare against, and renders bytes readable
 * for failure messages.
 */
#include "support/bytes.hpp"

namespace tolmex::test {

// `body` must end in its own newline, or STOP would join its last line.
std::string configWith(const std::string& label, const std::string& body) {
    return "BEGIN tolmex\nSTART " + label + "\n" + body + "STOP " + label + "\nEND tolmex\n";
}

std::string stored(const std::string& bytes) {
    std::string result;
    for (const char byte : bytes) {
        if (byte == '\n') result += '\r';
        result += byte;
    }
    return result;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    for (const char byte : bytes) {
        // Unsigned first, since a negative char would shift to a negative index.
        const auto value = static_cast<unsigned char>(byte);
        if (!result.empty()) result += ' ';
        result += digits[value >> 4];
        result += digits[value & 15];
    }
    return result;
}

}  // namespace tolmex::test
