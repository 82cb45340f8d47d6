#pragma once

#include <cstddef>
#include <string>

#include "config/scanner.hpp"

namespace tolmex::test {

// Scans `config` in memory for the section `label`, with the files named as on the command line.
ScanOutcome scanSection(const std::string& config, Section& section, const std::string& label = "page");

// The sizes of the reader's and the writer's buffers, and the writer's spare room.
struct BufferSizes {
    std::size_t read;
    std::size_t write;
    std::size_t spare = 0;
};
// Small enough that reads and writes cross buffer boundaries often.
inline constexpr BufferSizes kSmallBuffers{61, 97};

// The display file, as stored, that the section with the statements `body` makes of `source`:
// scanned and converted in memory, by default through small buffers. A config error or
// unreadable source gives "<error>".
std::string convertInMemory(const std::string& body, const std::string& source, BufferSizes buffers = kSmallBuffers);
// The same for a section already scanned.
std::string displayFileOf(const Section& section, const std::string& source, BufferSizes buffers = kSmallBuffers);

}  // namespace tolmex::test
