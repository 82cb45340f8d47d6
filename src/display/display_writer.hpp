#pragma once

#include "display/display_settings.hpp"
#include "textio/text_reader.hpp"
#include "textio/text_writer.hpp"

namespace tolmex {

enum class WriteOutcome { Written, SourceUnreadable, TargetUnwritable };

// Writes the whole display file in one pass: preamble, header, the source's lines in pages with
// their page breaks, and the closing prompt. Stops at the first failed write.
WriteOutcome writeDisplayFile(DosTextReader& source, DosTextWriter& target, const DisplaySettings& settings);

}  // namespace tolmex
