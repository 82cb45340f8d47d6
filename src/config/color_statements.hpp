#pragma once

#include <string_view>

#include "driver/error.hpp"
#include "driver/run_settings.hpp"

namespace tolmex {

// TEXTCOLOR, PROMPTCOLOR and BLURBCOLOR: resolve the name and store its code. A background
// (attribute 16 or more) sets the matching flag, which later statements never clear.
Outcome applyTextColor(std::string_view name, RunSettings& settings);
Outcome applyPromptColor(std::string_view name, RunSettings& settings);
Outcome applyBlurbColor(std::string_view name, RunSettings& settings);

}  // namespace tolmex
