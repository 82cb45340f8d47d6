#pragma once

#include "config/scan_error.hpp"
#include "config/section.hpp"
#include "textio/text_reader.hpp"

namespace tolmex {

// Reads the config file to its end and applies every section named by `query.label` inside the
// "tolmex" block to `section`, then makes the end-of-scan checks and completions. Stops at the
// first bad statement or read error.
ScanOutcome scanConfig(DosTextReader& config, const SectionQuery& query, Section& section);

}  // namespace tolmex
