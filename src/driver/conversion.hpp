#pragma once

#include <cstddef>

#include "config/section.hpp"
#include "display/display_writer.hpp"
#include "textio/byte_stream.hpp"
#include "textio/text_writer.hpp"

namespace tolmex {

// Converts the source into the display file as the section says: what a run does between
// opening and closing the files, also used in memory by the tests, the fuzz targets and the
// benchmark. `readBuffer` is the source's buffer; the caller flushes `target`.
WriteOutcome convertSource(ByteSource& source, char* readBuffer, std::size_t readBufferSize, DosTextWriter& target,
                           const Section& section);

}  // namespace tolmex
