#pragma once

#include <string>

#include "view/screen.hpp"

namespace tolmex::view {

// The screen for a terminal or a file of escapes: 25 rows of 80 cells in 24-bit colour (blink
// as SGR 5), each row ended by LF. Autowrap is off while it is drawn, so a narrower terminal
// cuts rows short instead of wrapping them.
std::string ansiScreen(const Screen& screen);

// `count` rows from `first` drawn over a whole terminal, for a caller's session: no line end
// after the last row (so 25 rows fit 25 without scrolling), and the cursor left where the
// host's prompt waits when that row is shown.
std::string sessionScreen(const Screen& screen, int first, int count);

// The screen as plain UTF-8 text, for mail and diffs: 25 rows without trailing blanks, LF each.
std::string plainScreen(const Screen& screen);

// "── screen 3 · asks More [Y,n] ───…": names a screen and what the host does there.
std::string ruledLine(const Screen& screen);

}  // namespace tolmex::view
