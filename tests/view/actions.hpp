#pragma once

#include <string>
#include <vector>

#include "view/screen.hpp"

namespace tolmex::view {

// A screen's host actions as they are shown.
inline std::vector<std::string> shownActions(const Screen& screen) {
    std::vector<std::string> shown;
    for (const HostAction& action : screen.actions) shown.push_back(describe(action));
    return shown;
}

}  // namespace tolmex::view
