#pragma once

#include <cstddef>

#include "config/section.hpp"
#include "display/display_writer.hpp"
#include "textio/byte_stream.hpp"
#include "textio/source_filter.hpp"
#include "textio/text_writer.hpp"

namespace tolmex {

struct Conversion {
    WriteOutcome outcome = WriteOutcome::Written;
    FilterCounts counts;  // the source's filters and the blurb together
};

// Converts the source into the display file as the section says, through the section's source
// filters: what a run does between opening and closing the files, also used in memory by the
// tests, the fuzz targets and the benchmark. `readBuffer` is the source's buffer; the caller
// flushes `target`.
Conversion convertSource(ByteSource& source, char* readBuffer, std::size_t readBufferSize, DosTextWriter& target,
                         const Section& section);

}  // namespace tolmex
