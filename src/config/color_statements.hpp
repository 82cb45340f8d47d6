#pragma once

#include <string_view>

#include "config/scan_error.hpp"
#include "display/display_settings.hpp"

namespace tolmex {

// TEXTCOLOR, PROMPTCOLOR and BLURBCOLOR: resolve the name and store its attribute. A background
// (attribute 16 or more) sets the matching flag, which later statements never clear.
ScanOutcome applyTextColor(std::string_view name, DisplaySettings& settings);
ScanOutcome applyPromptColor(std::string_view name, DisplaySettings& settings);
ScanOutcome applyBlurbColor(std::string_view name, DisplaySettings& settings);

}  // namespace tolmex
