#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "driver/conversion.hpp"

namespace tolmex {

// A run's buffers: reads stay at the 24,576 bytes the tool has always used; the target is
// written in blocks of 256 KiB, which the page cache takes about 1.4 times as fast (the
// benchmark compares 24 KiB to 1 MiB).
inline constexpr BufferSizes kRunBuffers{24576, 262144, kWriterSpareRoom};

// One whole run: banner, arguments, config scan, conversion, completion. Every message goes
// to standard error. Returns the exit status: 0 on success, 1 after any error. The benchmark
// runs it with other buffer sizes to compare them.
int runTolmex(const std::vector<std::string>& arguments, BufferSizes sizes = kRunBuffers);

}  // namespace tolmex
