#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tolmex {

// The size of the source's and the target's buffers.
inline constexpr std::size_t kStreamBufferSize = 24576;

// One whole run: banner, arguments, config scan, conversion, completion. Every message goes
// to standard error. Returns the exit status: 0 on success, 1 after any error. The benchmark
// runs it with other buffer sizes to compare them.
int runTolmex(const std::vector<std::string>& arguments, std::size_t streamBufferSize = kStreamBufferSize);

}  // namespace tolmex
