#pragma once

#include <string>
#include <vector>

namespace tolmex::view {

// tolmex-view [--all] [--check] [--html PAGE] DISPLAYFILE. Returns the exit status: 0, 1 when
// --check found a problem, 2 for a bad command line or a file that cannot be read or written.
int runView(const std::vector<std::string>& arguments);

}  // namespace tolmex::view
