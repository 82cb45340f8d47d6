/*
 * Runs a conversion in memory and reduces its outcome to one string, so that a test compares a
 * single value and a failed conversion shows up as "<error>" in the mismatch.
 */
#include "support/conversion.hpp"

#include "support/bytes.hpp"

namespace tolmex::test {

std::string displayFileOf(const std::string& body, const std::string& source, BufferSizes buffers, WriteOptions options) {
    const std::optional<Conversion> converted = convertInMemory(configWith("page", body), "page", source, buffers, options);
    return converted ? converted->bytes : "<error>";
}

std::string displayFileOf(const Section& section, const std::string& source, BufferSizes buffers) {
    const std::optional<Conversion> converted = convertInMemory(section, source, buffers);
    return converted ? converted->bytes : "<error>";
}

}  // namespace tolmex::test
