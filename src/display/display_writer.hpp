#pragma once

#include "driver/error.hpp"
#include "driver/run_settings.hpp"
#include "textio/text_reader.hpp"
#include "textio/text_writer.hpp"

namespace tolmex {

// Writes the whole display file in one pass: preamble, header, the source's lines in pages with
// their page breaks, and the closing prompt. Defaults `blurbColor` and fills `blurb` on the way.
// Fails only when the source cannot be read; write errors are the target writer's to report.
Outcome writeDisplayFile(DosTextReader& source, DosTextWriter& target, RunSettings& settings);

}  // namespace tolmex
