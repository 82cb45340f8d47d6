#pragma once

#include <string>

#include "view/screen.hpp"

namespace tolmex::view {

// The screen for a terminal: 25 rows of 80 cells in 24-bit colour (blink as SGR 5). Autowrap
// is off while it is drawn, so a narrower terminal cuts rows short instead of wrapping them,
// and every row ends with the cursor back in column 1.
std::string ansiScreen(const Screen& screen);

// "── screen 3 · asks More [Y,n] ───…": names a screen and what the host does there.
std::string ruledLine(const Screen& screen);

}  // namespace tolmex::view
