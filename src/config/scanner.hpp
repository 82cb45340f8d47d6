#pragma once

#include "driver/error.hpp"
#include "driver/run_settings.hpp"
#include "textio/text_reader.hpp"

namespace tolmex {

// Reads the config file to its end and applies every section named by `settings.label` inside
// the "tolmex" block. Stops at the first bad statement or read error.
Outcome scanConfig(DosTextReader& config, RunSettings& settings);

// The checks and completions made once the file is closed, in their fixed order.
Outcome finishScan(bool inSection, bool labelFound, RunSettings& settings);

}  // namespace tolmex
