#include "display/line_shaper.hpp"

#include <algorithm>
#include <cassert>

#include "display/color_codes.hpp"
#include "textio/byte_scans.hpp"

namespace tolmex {

namespace {
// The first 80 characters, where a cut looks for its space, as blocks of 16.
constexpr std::size_t kWidthBlocks = 5;

// Form feeds removed; each tab one space, or the spaces up to the next tab stop, counted from
// the source line's start (`startColumn` columns before this read) with its form feeds removed
// (and, with `codesTakeNoColumn`, its AVATAR colour codes not counted). Returns the cleaned size.
std::size_t cleanInto(char* out, std::string_view line, int tabStop, bool codesTakeNoColumn, std::size_t startColumn) {
    std::size_t size = 0;
    std::size_t codeBytes = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char byte = line[at];
        if (byte == '\x0C') continue;
        if (byte == '\x16' && codesTakeNoColumn) codeBytes += avatarCodeSize(line.substr(at));
        if (byte != '\t') {
            out[size++] = byte;
        } else {
            const std::size_t spaces = tabSpaces(startColumn + size - codeBytes, tabStop);
            std::memset(out + size, ' ', spaces);
            size += spaces;
        }
    }
    return size;
}

// The cut at `lineEnd`: the rest starts after the spaces there.
Cut cutAt(std::string_view line, std::size_t lineEnd) {
    const char* data = line.data();
    std::size_t restStart = lineEnd;
    while (restStart < line.size() && data[restStart] == ' ') ++restStart;
    return {{data, lineEnd}, {data + restStart, line.size() - restStart}};
}

// Where a line wider than 79 ends: at its last space among the first 80 characters, else after 79.
std::size_t widthCut(std::string_view line) {
    static_assert(16 * kWidthBlocks == kTextWidth + 1);
    const std::size_t space = findLast(line.data(), kWidthBlocks, ' ');
    return space < kTextWidth + 1 ? space : kTextWidth;
}
}  // namespace

Cut cutLine(std::string_view line) { return cutAt(line, widthCut(line)); }

Cut cutLineInRoom(std::string_view line) {
    const char* data = line.data();
    const std::size_t lineEnd = widthCut(line);
    // Prose mostly has one space there, a tab's cut several: the second is looked for alone.
    std::size_t restStart = lineEnd;
    if (restStart < line.size() && data[restStart] == ' ') ++restStart;
    if (restStart < line.size() && data[restStart] == ' ') restStart += countLeadingInRoom(data + restStart, line.size() - restStart, ' ');
    return {{data, lineEnd}, {data + restStart, line.size() - restStart}};
}

Cut cutLine(std::string_view line, std::size_t width) {
    if (width == kTextWidth) return cutLine(line);
    const std::size_t space = line.substr(0, width + 1).rfind(' ');
    return cutAt(line, space != std::string_view::npos ? space : width);
}

Cut hardCut(std::string_view line, std::size_t width, bool codesTakeNoColumn) {
    return cutAt(line, codesTakeNoColumn ? bytesBeforeColumn(line, width) : std::min(width, line.size()));
}

Cut cutColoredLine(std::string_view line, std::size_t width) {
    const std::size_t reach = bytesBeforeColumn(line, width + 1);
    const std::size_t space = line.substr(0, reach).rfind(' ');
    return cutAt(line, space != std::string_view::npos ? space : bytesBeforeColumn(line, width));
}

LineStart lineStart(std::string_view line) {
    if (line.empty()) return {};
    if (line[0] == '>') return {true, 0};
    std::size_t marker = 0;
    if (line[0] == '-' || line[0] == '*' || line[0] == '+' || line[0] == '\xF9') {
        marker = 1;
    } else {
        while (marker < line.size() && marker < 4 && line[marker] >= '0' && line[marker] <= '9') ++marker;
        if (marker == 0 || marker > 3 || marker == line.size() || (line[marker] != '.' && line[marker] != ')')) return {};
        ++marker;
    }
    if (marker == line.size() || line[marker] != ' ') return {};
    std::size_t indent = marker;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    return {true, std::min(indent, kMaxHangingIndent)};
}

std::size_t leadingColumns(std::string_view line, int tabStop) {
    std::size_t columns = 0;
    for (const char c : line) {
        if (c == ' ') {
            ++columns;
        } else if (c == '\t') {
            columns += tabSpaces(columns, tabStop);
        } else {
            break;
        }
    }
    return columns;
}

ParagraphStart paragraphStart(std::string_view line, int tabStop) {
    const LineStart start = lineStart(line);
    if (start.listOrQuote) return line[0] == '>' ? ParagraphStart{0, kNoContinuation} : ParagraphStart{start.indent, start.indent};
    const std::size_t leading = leadingColumns(line, tabStop);
    if (leading > 0 && line.find('\t') == std::string_view::npos) {
        // A two-column table's row: its rest hangs under the text after the first wide gap.
        const std::size_t gap = line.find("  ", leading);
        const std::size_t text = gap == std::string_view::npos ? gap : line.find_first_not_of(' ', gap);
        if (text != std::string_view::npos && text <= kMaxHangingIndent) return {text, text};
    }
    return {std::min(leading, kMaxHangingIndent), leading};
}

// Joins a line that holds tabs or form feeds: cleaned first, then its leading spaces (tabs
// included) dropped at the joint.
[[gnu::noinline]] std::string_view LineShaper::joinUnclean(std::size_t joint, std::string_view line, bool asRead,
                                                           std::size_t startColumn, bool goesOn) {
    char* const text = joined_ + joint;
    std::size_t size = cleanInto(text, line, rules_.tabStop, rules_.codesTakeNoColumn, startColumn);
    if (goesOn) lineColumns_ = startColumn + (rules_.codesTakeNoColumn ? visibleColumns({text, size}) : size);
    if (joint > 0 && !asRead) {
        const auto leading = static_cast<std::size_t>(skipJointSpaces(text, text + size) - text);
        size -= leading;
        if (rules_.reflow && size > 0 && joined_[joint - 1] != ' ') {
            std::memmove(text + 1, text + leading, size);
            text[0] = ' ';
            ++size;
        } else if (leading > 0) {
            std::memmove(text, text + leading, size);
        }
    }
    return {joined_, joint + size};
}

std::string_view LineShaper::join(std::string_view line, bool clean, bool continued, bool goesOn) {
    assert(line.size() <= kMaxTranslatedLine && remainderSize_ <= kMaxRemainder);
    std::size_t joint = remainderSize_;
    remainderSize_ = 0;
    const bool asRead = continued && rules_.reflow;
    // Under TABS the stops count from the source line's start, across its reads.
    const std::size_t startColumn = continued && rules_.tabStop > 0 ? lineColumns_ : 0;
    lineColumns_ = 0;
    if (!clean) return joinUnclean(joint, line, asRead, startColumn, goesOn);
    if (goesOn) lineColumns_ = startColumn + (rules_.codesTakeNoColumn ? visibleColumns(line) : line.size());
    if (joint > 0 && !asRead) {
        line.remove_prefix(static_cast<std::size_t>(skipJointSpaces(line.data(), line.data() + line.size()) - line.data()));
        if (rules_.reflow && !line.empty() && joined_[joint - 1] != ' ') joined_[joint++] = ' ';
    }
    if (!line.empty()) std::memcpy(joined_ + joint, line.data(), line.size());
    return {joined_, joint + line.size()};
}

}  // namespace tolmex
