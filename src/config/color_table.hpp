#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmex {

// The PC text attribute names, one position per attribute 0-127: foregrounds alone at 0-15,
// "FORE_ON_BACK" at 16*b+f. Positions where f equals b have no name (empty).
using ColorTable = std::array<std::string, 128>;

const ColorTable& colorTable();

// The attribute a name selects, matched in any letter case. BLACK is refused like an unknown name.
std::optional<int> attributeForName(std::string_view name);

// For a name that selects nothing, the names the sysop most likely meant: the palette's own
// name for a common other one (GREY and LIGHTGRAY are GRAY, FORE_ON_BLACK is FORE), else the
// names a slip or two away; none when nothing is near.
std::vector<std::string> nearestColorNames(std::string_view name);

}  // namespace tolmex
