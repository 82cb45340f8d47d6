#include "support/conversion.hpp"

#include <vector>

#include "driver/conversion.hpp"
#include "support/bytes.hpp"

namespace tolmex::test {

ScanOutcome scanSection(const std::string& config, Section& section, const std::string& label) {
    MemorySource source(config);
    char buffer[64];
    DosTextReader reader(source, buffer, sizeof buffer);
    section.sourcePath = "in.txt";
    section.targetPath = "out.bbs";
    return scanConfig(reader, SectionQuery{label, true}, section);
}

std::string convertInMemory(const std::string& body, const std::string& source, BufferSizes buffers) {
    Section section;
    if (!scanSection(configWith("page", body), section).succeeded()) return "<error>";
    return displayFileOf(section, source, buffers);
}

std::string displayFileOf(const Section& section, const std::string& source, BufferSizes buffers) {
    MemorySource input(source);
    std::vector<char> readBuffer(buffers.read);
    StringSink sink;
    std::vector<char> writeBuffer(buffers.write + buffers.spare);
    DosTextWriter writer(sink, writeBuffer.data(), buffers.write, buffers.spare);
    const WriteOutcome written = convertSource(input, readBuffer.data(), readBuffer.size(), writer, section).outcome;
    if (written != WriteOutcome::Written || !writer.flush()) return "<error>";
    return sink.bytes;
}

}  // namespace tolmex::test
