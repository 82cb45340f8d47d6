#include "config/color_table.hpp"

#include "textio/ascii.hpp"

namespace tolmex {

namespace {
constexpr std::array<std::string_view, 16> kForegrounds{
    "BLACK", "BLUE",     "GREEN",      "CYAN",      "RED",      "MAGENTA",      "BROWN",  "GRAY",
    "DARKGRAY", "LIGHTBLUE", "LIGHTGREEN", "LIGHTCYAN", "LIGHTRED", "LIGHTMAGENTA", "YELLOW", "WHITE"};

ColorTable buildTable() {
    ColorTable table;
    for (int attribute = 0; attribute < 128; ++attribute) {
        const int foreground = attribute & 0x0F;
        const int background = attribute >> 4;
        std::string& name = table[static_cast<std::size_t>(attribute)];
        if (background == 0) {
            name = kForegrounds[static_cast<std::size_t>(foreground)];
        } else if (foreground != background) {
            name = std::string(kForegrounds[static_cast<std::size_t>(foreground)]) + "_ON_" +
                   std::string(kForegrounds[static_cast<std::size_t>(background)]);
        }
    }
    return table;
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
        if (foreground >= 0 && background >= 1 && background <= 7 && foreground != background) return 16 * background + foreground;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tolmex
