#pragma once

#include <string>

#include "driver/conversion.hpp"

namespace tolmex::test {

using tolmex::BufferSizes;
// Small enough that reads and writes cross buffer boundaries often.
inline constexpr BufferSizes kSmallBuffers{61, 97};

// The display file, as stored, that the section "page" with the statements `body` makes of
// `source`, converted in memory, by default through small buffers. A config error or unreadable
// source gives "<error>".
std::string displayFileOf(const std::string& body, const std::string& source, BufferSizes buffers = kSmallBuffers,
                          WriteOptions options = {});
// The same for a section already scanned.
std::string displayFileOf(const Section& section, const std::string& source, BufferSizes buffers = kSmallBuffers);

}  // namespace tolmex::test
