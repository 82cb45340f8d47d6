#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "view/screen.hpp"

namespace tolmex::view {

// A standalone page (inline CSS, nothing fetched): the file's name and statistics, then each
// screen as an exact grid of 80x25 cells of 9x16 pixels in the VGA palette, the host's actions
// beside it. The first screen's grid starts 16 pixels from the left and 96 from the top.
// Near the top of every page the viewer writes: how it knows a page it may replace.
inline constexpr std::string_view kPageGenerator = "<meta name=\"generator\" content=\"tolmex-view\">";

std::string htmlPageStart(std::string_view name, const DisplayStats& stats);
std::string htmlScreen(const Screen& screen);
// Said after the screens when the file has more than the page shows.
std::string htmlLimitNote(std::uint64_t shown, std::uint64_t total);
std::string htmlPageEnd();

}  // namespace tolmex::view
