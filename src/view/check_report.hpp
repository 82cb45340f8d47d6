#pragma once

#include <string>

#include "view/screen.hpp"

namespace tolmex::view {

// "screen 2: 23 lines" and a line for each problem found on it.
std::string checkReport(const Screen& screen);

// The closing line: counts, and whether any problem was found.
std::string checkSummary(const DisplayStats& stats);

}  // namespace tolmex::view
