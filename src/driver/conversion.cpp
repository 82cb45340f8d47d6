#include "driver/conversion.hpp"

#include "textio/text_reader.hpp"

namespace tolmex {

WriteOutcome convertSource(ByteSource& source, char* readBuffer, std::size_t readBufferSize, DosTextWriter& target,
                           const Section& section) {
    DosTextReader reader(source, readBuffer, readBufferSize);
    return writeDisplayFile(reader, target, section.display);
}

}  // namespace tolmex
