#pragma once

#include "display/display_settings.hpp"
#include "textio/text_reader.hpp"
#include "textio/text_writer.hpp"

namespace tolmex {

enum class WriteOutcome { Written, SourceUnreadable, TargetUnwritable };

// How lines are written. Both ways give the same bytes: the simple way copies most lines
// straight from the reader's buffer into the writer's; without it every line is shaped.
struct WriteOptions {
    bool simpleLines = true;
};

// Writes the whole display file in one pass: preamble, header, the source's lines in pages with
// their page breaks, and the closing prompt. Stops at the first failed write.
WriteOutcome writeDisplayFile(DosTextReader& source, DosTextWriter& target, const DisplaySettings& settings,
                              WriteOptions options = {});

}  // namespace tolmex
