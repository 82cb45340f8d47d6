#include "config/color_table.hpp"

#include <algorithm>
#include <utility>

#include "textio/ascii.hpp"

namespace tolmex {

namespace {
constexpr std::array<std::string_view, 16> kForegrounds{
    "BLACK", "BLUE",     "GREEN",      "CYAN",      "RED",      "MAGENTA",      "BROWN",  "GRAY",
    "DARKGRAY", "LIGHTBLUE", "LIGHTGREEN", "LIGHTCYAN", "LIGHTRED", "LIGHTMAGENTA", "YELLOW", "WHITE"};

// The longest name: LIGHTMAGENTA_ON_MAGENTA, and room to spare.
constexpr std::size_t kLongestName = 31;

// The name of `attribute` as the table has it, in `out`.
std::string_view nameOf(int attribute, char (&out)[kLongestName]) {
    const std::string_view foreground = kForegrounds[static_cast<std::size_t>(attribute & 0x0F)];
    std::size_t size = foreground.copy(out, foreground.size());
    if (const int background = attribute >> 4; background != 0) {
        size += std::string_view("_ON_").copy(out + size, 4);
        size += kForegrounds[static_cast<std::size_t>(background)].copy(out + size, kLongestName - size);
    }
    return std::string_view(out, size);
}

// Positions where the foreground equals the background have no name.
bool isNamed(int attribute) { return attribute < 16 || (attribute & 0x0F) != (attribute >> 4); }

ColorTable buildTable() {
    ColorTable table;
    for (int attribute = 0; attribute < 128; ++attribute) {
        char name[kLongestName];
        if (isNamed(attribute)) table[static_cast<std::size_t>(attribute)] = nameOf(attribute, name);
    }
    return table;
}

// Edits (insert, remove, change a letter) from `a` to the colour name `b`.
std::size_t editsBetween(std::string_view a, std::string_view b) {
    std::size_t row[kLongestName + 1];
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Other palettes' names for this one's colours, longest first.
constexpr std::pair<std::string_view, std::string_view> kOtherNames[] = {
    {"LIGHTGRAY", "GRAY"}, {"LIGHTGREY", "GRAY"}, {"GREY", "GRAY"}};

// `name` with every other palette's name in it made this one's.
std::string withOwnNames(std::string_view name) {
    std::string renamed;
    for (std::size_t at = 0; at < name.size();) {
        const auto other = std::find_if(std::begin(kOtherNames), std::end(kOtherNames),
                                        [&](const auto& names) { return name.substr(at, names.first.size()) == names.first; });
        if (other == std::end(kOtherNames)) {
            renamed += name[at++];
        } else {
            renamed += other->second;
            at += other->first.size();
        }
    }
    return renamed;
}

}  // namespace

const ColorTable& colorTable() {
    static const ColorTable table = buildTable();
    return table;
}

// Reads the name rather than looking it up in the table, so that no table need be built: a
// foreground alone, or FORE_ON_BACK with a background of 1 to 7 other than the foreground.
std::optional<int> attributeForName(std::string_view name) {
    const auto colour = [](std::string_view word) {
        for (std::size_t i = 0; i < kForegrounds.size(); ++i) {
            if (sameWord(kForegrounds[i], word)) return static_cast<int>(i);
        }
        return -1;
    };
    if (const int foreground = colour(name); foreground > 0) return foreground;  // BLACK is no colour
    for (std::size_t at = 1; at + 4 < name.size(); ++at) {
        if (!sameWord(name.substr(at, 4), "_ON_")) continue;
        const int foreground = colour(name.substr(0, at));
        const int background = colour(name.substr(at + 4));
        if (foreground >= 0 && background >= 1 && background <= 7 && foreground != background)
            return 16 * background + foreground;
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string> nearestColorNames(std::string_view name) {
    const std::string asWritten = upperCased(name);
    std::string renamed = withOwnNames(asWritten);
    constexpr std::string_view kOnBlack = "_ON_BLACK";
    if (renamed.size() > kOnBlack.size() && renamed.ends_with(kOnBlack)) renamed.resize(renamed.size() - kOnBlack.size());
    if (renamed != asWritten && attributeForName(renamed)) return {renamed};

    // A slip or two: about one edit in four letters.
    const std::size_t most = std::max<std::size_t>(1, asWritten.size() / 4);
    std::size_t best = most + 1;
    std::vector<std::string> nearest;
    // Every name that selects an attribute (BLACK alone does not), in the attributes' order;
    // made one at a time rather than taken from the table, which a run need not build.
    for (int attribute = 1; attribute < 128; ++attribute) {
        if (!isNamed(attribute)) continue;
        char name[kLongestName];
        const std::string_view candidate = nameOf(attribute, name);
        const std::size_t edits = editsBetween(asWritten, candidate);
        if (edits > most || edits > best) continue;
        if (edits < best) nearest.clear();
        best = edits;
        nearest.emplace_back(candidate);
    }
    return nearest;
}

}  // namespace tolmex
