#pragma once

#include <cstddef>
#include <cstdint>

namespace tolmex::fuzz {

// The label every fuzzed config is scanned for.
inline constexpr const char* kLabel = "news";
// In a conversion input, the config text runs up to the first FF byte and the source follows it.
inline constexpr unsigned char kSplit = 0xFF;

// Scans `data` as a config file.
void fuzzConfigScanner(const std::uint8_t* data, std::size_t size);
// Scans the config part and, when it is accepted, converts the source part in memory.
void fuzzConversion(const std::uint8_t* data, std::size_t size);
// Decodes `data` as a display file, in uneven pieces, and checks the screens handed over.
void fuzzViewer(const std::uint8_t* data, std::size_t size);

}  // namespace tolmex::fuzz
