/*
 * Hands each libFuzzer input to fuzzTabLines.
 */
#include "fuzz_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tolmex::fuzz::fuzzTabLines(data, size);
    // Zero lets libFuzzer keep the input in its corpus.
    return 0;
}
