#include "driver/conversion.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "config/scanner.hpp"
#include "display/line_shaper.hpp"
#include "platform/process.hpp"
#include "textio/text_reader.hpp"

namespace tolmex {

// The conversion's deepest stack is the line shaper's room (20 KiB, for a line of 254 tabs at
// TABS 79) and about 10 KiB more (measured under DOSBox): it must fit the least stack a run has.
static_assert(sizeof(LineShaper) + 10 * 1024 <= kLeastStackRoom, "the line shaper's room no longer fits DOS's stack");

Conversion convertSource(ByteSource& source, char* readBuffer, std::size_t readBufferSize, DosTextWriter& target,
                         const Section& section, WriteOptions options, bool madeUtf8) {
    Conversion conversion;
    // Text in a single-byte set is made UTF-8 first, and then decoded as UTF-8 text is.
    SourceFilters filters = section.filters;
    if (madeUtf8) filters.charset = Charset::Utf8;
    std::optional<SingleByteSource> transcoded;
    if (const std::optional<SingleByteSet> set = singleByteSetOf(filters.charset)) {
        transcoded.emplace(source, *set);
        filters.charset = Charset::Utf8;
    }
    ByteSource& input = transcoded ? static_cast<ByteSource&>(*transcoded) : source;
    // The filters stand in front of the reader only where they may have something to do; their
    // reads as large as the system allows a stream buffer, up to the filter's largest.
    std::optional<FilteredSource> filtered;
    if (filtersAnything(filters)) filtered.emplace(input, filters, std::min(FilteredSource::kLargestRead, largestStreamBuffer()));
    DosTextReader reader(filtered ? static_cast<ByteSource&>(*filtered) : input, readBuffer, readBufferSize);
    if (filters.charset == Charset::Default) reader.watchForHighBytes();
    conversion.outcome = writeDisplayFile(reader, target, section.display, options);
    conversion.simpleBytes = reader.taken();
    conversion.sourceEmpty = !reader.yielded();
    conversion.endMarkMet = reader.endMarkMet();
    if (filtered) conversion.counts = filtered->counts();
    if (!filtered || !filtered->decodes()) {
        conversion.utf8Sequences = reader.utf8Sequences();
        if (conversion.utf8Sequences == 0) conversion.windows1252Characters = reader.windows1252Characters();
    }
    conversion.counts.charset += section.blurbCounts;
    return conversion;
}

std::optional<Conversion> convertInMemory(const Section& section, std::string_view source, BufferSizes buffers,
                                          WriteOptions options) {
    MemorySource input(source);
    std::vector<char> readBuffer(buffers.read);
    StringSink sink;
    std::vector<char> writeBuffer(buffers.write + buffers.spare);
    DosTextWriter writer(sink, writeBuffer.data(), buffers.write, buffers.spare);
    Conversion converted = convertSource(input, readBuffer.data(), readBuffer.size(), writer, section, options);
    if (converted.outcome != WriteOutcome::Written || !writer.flush()) return std::nullopt;
    converted.bytes = std::move(sink.bytes);
    return converted;
}

std::optional<Conversion> convertInMemory(std::string_view config, std::string_view label, std::string_view source,
                                          BufferSizes buffers, WriteOptions options) {
    Section section;
    section.sourcePath = "source";
    section.targetPath = "target";
    MemorySource configSource(config);
    std::vector<char> configBuffer(buffers.read);
    DosTextReader reader(configSource, configBuffer.data(), configBuffer.size());
    if (!scanConfig(reader, SectionQuery{label, true}, section).succeeded()) return std::nullopt;
    return convertInMemory(section, source, buffers, options);
}

}  // namespace tolmex
