#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tolmex {

// Before anything else in either program: standard descriptors that are closed get the null
// device (so no file opened later takes their place), and every signal that would end the run
// leaves each target as it was. Signals ignored at the start stay ignored; a broken pipe and a
// file-size limit turn into failed writes. One process_*.cpp for each system.
void prepareProcess();

// The program's arguments as the run has every name: in UTF-8 on Windows, read from the
// system's own wide command line rather than the code page's.
std::vector<std::string> programArguments(int argc, char** argv);

// An environment variable's value as the run has every name (UTF-8 on Windows, read with the
// system's own wide call); null when it is not set. The value stays as long as the run.
const char* environmentValue(const char* name);

// The words printed when Ctrl-C ends a run before its next write can fail (a run waiting on a
// slow source): the message that failed write would give. Each run gives its own.
void tellWhenInterrupted(const std::string& words);

// The least stack a run has on any system: DOS's, which shares one 64 KiB segment with the data
// and the heap.
inline constexpr std::size_t kLeastStackRoom = 32 * 1024;

// The largest stream buffer this system can give a run (the data segment limits DOS).
std::size_t largestStreamBuffer();

}  // namespace tolmex
