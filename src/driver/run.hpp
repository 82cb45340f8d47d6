#pragma once

#include <string>
#include <vector>

namespace tolmex {

// One whole run: banner, arguments, config scan, conversion, completion. Every message goes
// to standard error. Returns the exit status: 0 on success, 1 after any error.
int runTolmex(const std::vector<std::string>& arguments);

}  // namespace tolmex
