#include "config/tokens.hpp"

namespace tolmex {

namespace {
constexpr std::string_view kSeparators{" ;%\t\n"};
constexpr std::string_view kTextSeparators{";%\t\n"};
}  // namespace

std::string_view TokenCursor::take(std::string_view separators) {
    const std::size_t start = rest_.find_first_not_of(separators);
    if (start == std::string_view::npos) {
        rest_ = {};
        ended_ = '\0';
        return {};
    }
    rest_.remove_prefix(start);
    const std::size_t stop = rest_.find_first_of(separators);
    const std::string_view token = rest_.substr(0, stop);
    ended_ = stop == std::string_view::npos ? '\0' : rest_[stop];
    rest_.remove_prefix(stop == std::string_view::npos ? rest_.size() : stop + 1);
    return token;
}

std::string_view TokenCursor::nextToken() {
    // A word in double quotes runs to the closing quote, spaces and separators included; a
    // quote that is never closed is a byte like any other.
    const std::size_t start = rest_.find_first_not_of(kSeparators);
    if (start != std::string_view::npos && rest_[start] == '"') {
        const std::size_t close = rest_.find('"', start + 1);
        if (close != std::string_view::npos) {
            const std::string_view token = rest_.substr(start + 1, close - start - 1);
            rest_.remove_prefix(close + 1);
            // The byte after the closing quote ends the word as a separator would.
            ended_ = rest_.empty() ? '\0' : rest_[0];
            if (!rest_.empty() && kSeparators.find(rest_[0]) != std::string_view::npos) rest_.remove_prefix(1);
            return token;
        }
    }
    return take(kSeparators);
}

std::string_view TokenCursor::nextText() { return take(kTextSeparators); }

std::string_view TokenCursor::wordsBeforeComment() const {
    if (ended_ == ';' || ended_ == '%') return {};
    std::string_view words = rest_.substr(0, rest_.find_first_of(";%"));
    const std::size_t first = words.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return {};
    words.remove_prefix(first);
    return words.substr(0, words.find_last_not_of(" \t\n") + 1);
}

bool followBlock(std::string_view keyword, TokenCursor& cursor, bool& inBlock) {
    if (sameWord(keyword, "BEGIN")) {
        if (sameWord(cursor.nextToken(), kBlockName)) inBlock = true;
        return true;
    }
    // Outside the block, END returns false with its argument still unread in the cursor.
    if (sameWord(keyword, "END") && inBlock) {
        if (sameWord(cursor.nextToken(), kBlockName)) inBlock = false;
        return true;
    }
    return false;
}

bool forEachConfigLine(DosTextReader& config, FunctionRef<bool(const ConfigLine&)> visit, const ConfigPlace& from) {
    constexpr std::string_view kUtf8Mark{"\xEF\xBB\xBF"};
    const ConfigOffset base = from.offset - config.consumed();
    std::string_view text;
    ConfigPlace at = from;
    for (;;) {
        const ReadResult result = config.readLine(text);
        if (result == ReadResult::End) return true;
        if (result == ReadResult::Error) return false;
        if (at.read == 0 && text.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
            text.remove_prefix(kUtf8Mark.size());
            at.utf8File = true;
        }
        const std::size_t number = at.continues ? at.line : at.line + 1;
        const ConfigPlace next{base + config.consumed(), at.read + 1, number, config.nextContinues(), at.utf8File};
        if (!visit(ConfigLine{text, number, at.continues, at.utf8File, at, next})) return true;
        at = next;
    }
}

bool isPlainNumber(std::string_view argument) {
    if (!argument.empty() && (argument[0] == '+' || argument[0] == '-')) argument.remove_prefix(1);
    return !argument.empty() && argument.find_first_not_of("0123456789") == std::string_view::npos;
}

std::int16_t parseMaxBlank(std::string_view argument) {
    std::size_t i = 0;
    while (i < argument.size() && ((argument[i] >= '\x09' && argument[i] <= '\x0D') || argument[i] == ' ')) ++i;
    bool negative = false;
    if (i < argument.size() && (argument[i] == '+' || argument[i] == '-')) negative = argument[i++] == '-';
    std::uint16_t value = 0;
    for (; i < argument.size() && argument[i] >= '0' && argument[i] <= '9'; ++i) {
        // Wraps at every digit, so 65535 comes back as -1 and 70000 as 4464; without digits the
        // result is 0.
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(argument[i] - '0'));
    }
    if (negative) value = static_cast<std::uint16_t>(0u - value);
    return static_cast<std::int16_t>(value);
}

}  // namespace tolmex
