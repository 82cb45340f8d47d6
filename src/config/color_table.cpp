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

std::optional<int> attributeForName(std::string_view name) {
    const ColorTable& table = colorTable();
    for (int attribute = 1; attribute < 128; ++attribute) {
        const std::string& entry = table[static_cast<std::size_t>(attribute)];
        if (!entry.empty() && sameWord(entry, name)) return attribute;
    }
    return std::nullopt;
}

}  // namespace tolmex
