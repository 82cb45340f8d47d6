#include "support/conversion.hpp"

#include "support/bytes.hpp"

namespace tolmex::test {

std::string convertInMemory(const std::string& body, const std::string& source, BufferSizes buffers) {
    return convertBytes(configWith("page", body), "page", source, buffers).value_or("<error>");
}

std::string displayFileOf(const Section& section, const std::string& source, BufferSizes buffers) {
    return convertScanned(section, source, buffers).value_or("<error>");
}

}  // namespace tolmex::test
