#include "driver/conversion.hpp"

#include <memory>

#include "textio/text_reader.hpp"

namespace tolmex {

Conversion convertSource(ByteSource& source, char* readBuffer, std::size_t readBufferSize, DosTextWriter& target,
                         const Section& section) {
    Conversion conversion;
    // The filters stand in front of the reader only where they may have something to do.
    std::unique_ptr<FilteredSource> filtered;
    if (filtersAnything(section.filters)) filtered = std::make_unique<FilteredSource>(source, section.filters);
    DosTextReader reader(filtered ? static_cast<ByteSource&>(*filtered) : source, readBuffer, readBufferSize);
    conversion.outcome = writeDisplayFile(reader, target, section.display);
    if (filtered) conversion.counts = filtered->counts();
    conversion.counts.charset += section.blurbCounts;
    return conversion;
}

}  // namespace tolmex
