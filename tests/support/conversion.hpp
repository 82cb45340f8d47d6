#pragma once

#include <string>

#include "config/scanner.hpp"

namespace tolmex::test {

// Scans `config` in memory for the section `label`, with the files named as on the command line.
ScanOutcome scanSection(const std::string& config, Section& section, const std::string& label = "page");

// The display file, as stored, that the section with the statements `body` makes of `source`:
// scanned and converted in memory through small buffers, so that reads and writes cross buffer
// boundaries. A config error or unreadable source gives "<error>".
std::string convertInMemory(const std::string& body, const std::string& source);

}  // namespace tolmex::test
