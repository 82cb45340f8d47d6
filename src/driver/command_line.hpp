#pragma once

#include <string>
#include <vector>

#include "driver/run_settings.hpp"

namespace tolmex {

// The config file's name when the command line gives none: MOLTAVE's value, replaced by
// TOLMEX's whenever TOLMEX is present (even empty), else "tolmex.cfg". Null means not present.
std::string configPathFromEnvironment(const char* moltave, const char* tolmex);

// Fills the names from one of the four argument forms (label; label config; source target
// label; source target label config). False for any other count.
bool applyArguments(const std::vector<std::string>& arguments, RunSettings& settings);

}  // namespace tolmex
