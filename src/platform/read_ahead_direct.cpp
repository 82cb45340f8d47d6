#include "platform/read_ahead.hpp"

namespace tolmex {

// The DOS and Windows builds filter on the run's own thread: DOS has no other, and the Windows
// build starts none.
struct ReadAhead::Pieces {};

bool readsWithoutWaiting(std::FILE*) { return false; }

ReadAhead::ReadAhead(ByteSource& raw, const SourceFilters& filters, std::size_t filterPiece, bool, TabExpansion tabs,
                     std::size_t before, std::size_t pieceSize)
    : raw_(raw), filters_(filters), allowed_(false), tabs_(tabs), before_(before), pieceSize_(pieceSize), leadIn_(*this),
      first_(raw, filters, filterPiece) {}

ReadAhead::~ReadAhead() = default;

bool ReadAhead::readsAhead() const { return false; }

FilterCounts ReadAhead::counts() const { return first_.counts(); }

std::size_t ReadAhead::LeadIn::read(char* destination, std::size_t capacity, bool& failed) {
    return owner_.raw_.read(destination, capacity, failed);
}

std::size_t ReadAhead::read(char* destination, std::size_t capacity, bool& failed) {
    return first_.read(destination, capacity, failed);
}

void ReadAhead::stop() {}

}  // namespace tolmex
