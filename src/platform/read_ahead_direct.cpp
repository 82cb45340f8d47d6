#include "platform/read_ahead.hpp"

namespace tolmex {

// The DOS and Windows builds read on the run's own thread: DOS has no other, and the Windows
// build starts none.
struct ReadAhead::Ahead {};

bool readsWithoutWaiting(std::FILE*) { return false; }

ReadAhead::ReadAhead(ByteSource& inner, bool, std::size_t before) : inner_(inner), before_(before), settled_(true) {}

ReadAhead::~ReadAhead() = default;

bool ReadAhead::readsAhead() const { return false; }

std::size_t ReadAhead::read(char* destination, std::size_t capacity, bool& failed) {
    return inner_.read(destination, capacity, failed);
}

void ReadAhead::stop() {}

}  // namespace tolmex
