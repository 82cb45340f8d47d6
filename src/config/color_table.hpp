#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tolmex {

// The PC text attribute names, one position per attribute 0-127: foregrounds alone at 0-15,
// "FORE_ON_BACK" at 16*b+f. Positions where f equals b have no name (empty).
using ColorTable = std::array<std::string, 128>;

const ColorTable& colorTable();

// The attribute a name selects, matched in any letter case. BLACK is refused like an unknown name.
std::optional<int> attributeForName(std::string_view name);

}  // namespace tolmex
