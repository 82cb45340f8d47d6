#pragma once

#include <optional>
#include <string>
#include <vector>

#include "textio/text_reader.hpp"

namespace tolmex {

// The labels that START statements name inside the "tolmex" block, in the order they first
// appear, each once whatever its letter case (as first written). Nothing on a read error.
std::optional<std::vector<std::string>> sectionLabels(DosTextReader& config);

}  // namespace tolmex
