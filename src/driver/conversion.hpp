#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/section.hpp"
#include "display/display_writer.hpp"
#include "textio/byte_stream.hpp"
#include "textio/source_filter.hpp"
#include "textio/text_writer.hpp"

namespace tolmex {

struct Conversion {
    WriteOutcome outcome = WriteOutcome::Written;
    FilterCounts counts;           // the source's filters and the blurb together
    std::uint64_t simpleBytes = 0;  // source bytes the simple way took
    bool sourceEmpty = false;       // not one line came from the source
    bool endMarkMet = false;        // a 1A ended the data
    // UTF-8 characters taken as PC bytes: no CHARSET, no mark, and every byte from 80 up part of
    // a valid sequence (else 0).
    std::uint64_t utf8Sequences = 0;
    // Bytes from 80 up taken as PC bytes that all read as Windows-1252 text, where they are not
    // UTF-8 (else 0).
    std::uint64_t windows1252Characters = 0;
    std::string bytes;  // the display file as stored, for a conversion in memory
};

// Converts the source into the display file as the section says, through the section's source
// filters: what a run does between opening and closing the files, also used in memory by the
// tests, the fuzz targets and the benchmark. `readBuffer` is the source's buffer; the caller
// flushes `target`. A source made UTF-8 already (from UTF-16) is decoded as UTF-8 whatever the
// section's CHARSET.
Conversion convertSource(ByteSource& source, char* readBuffer, std::size_t readBufferSize, DosTextWriter& target,
                         const Section& section, WriteOptions options = {}, bool madeUtf8 = false);

// The sizes of the reader's and the writer's buffers, and the writer's spare room past its size.
struct BufferSizes {
    std::size_t read;
    std::size_t write;
    std::size_t spare = 0;
};

// The display file that `section` makes of `source`, all in memory (in `bytes`); nothing when
// the conversion fails.
std::optional<Conversion> convertInMemory(const Section& section, std::string_view source, BufferSizes buffers,
                                          WriteOptions options = {});
// The same for the section `label` of `config`, scanned with the files named as on the command
// line (the config read through a buffer of `buffers.read`); nothing for a config problem.
std::optional<Conversion> convertInMemory(std::string_view config, std::string_view label, std::string_view source,
                                          BufferSizes buffers, WriteOptions options = {});

}  // namespace tolmex
