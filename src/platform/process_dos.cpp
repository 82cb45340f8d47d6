#include "platform/process.hpp"

#include <cstdlib>

#include "dos_runtime/dos_runtime_core.hpp"

namespace tolmex {

extern "C" void dosSetVectors();

// Ctrl-C and critical errors go to the start-up's handlers, which undo what a target began.
void prepareProcess() { dosSetVectors(); }

std::vector<std::string> programArguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

const char* environmentValue(const char* name) { return std::getenv(name); }

// Ctrl-C is seen at the next DOS call, a write or a read alike: the run just ends.
void tellWhenInterrupted(const std::string&) {}

static_assert(kLeastStackRoom == dos::kStackRoom, "the runtime keeps the stack room the conversion counts on");

// Two buffers of this size, the heap's other needs and the stack share the 64 KiB data segment.
std::size_t largestStreamBuffer() { return 2048; }

}  // namespace tolmex
