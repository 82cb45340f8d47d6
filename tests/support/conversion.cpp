#include "support/conversion.hpp"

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

std::string convertInMemory(const std::string& body, const std::string& source) {
    Section section;
    if (!scanSection(configWith("page", body), section).succeeded()) return "<error>";
    MemorySource input(source);
    char readBuffer[61];
    StringSink sink;
    char writeBuffer[97];
    DosTextWriter writer(sink, writeBuffer, sizeof writeBuffer);
    const WriteOutcome written = convertSource(input, readBuffer, sizeof readBuffer, writer, section).outcome;
    if (written != WriteOutcome::Written || !writer.flush()) return "<error>";
    return sink.bytes;
}

}  // namespace tolmex::test
