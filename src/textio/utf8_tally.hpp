#pragma once

#include <cstddef>
#include <cstdint>

namespace tolmex {

// Whether bytes taken as PC bytes would all read as UTF-8, and how many multi-byte characters
// they hold: fed a read at a time, a sequence may be cut anywhere. Stops at the first 1A (the
// end of the data) or the first byte from 80 up that belongs to no valid sequence.
class Utf8Tally {
public:
    void take(const char* bytes, std::size_t size);
    // The multi-byte sequences met, once the data has ended; 0 when any byte from 80 up was
    // not part of a valid one.
    std::uint64_t sequences() const { return invalid_ || expected_ > 0 ? 0 : sequences_; }

private:
    std::uint64_t sequences_ = 0;
    unsigned char lead_ = 0;       // of the sequence under way
    std::size_t expected_ = 0;     // its bytes still to come
    std::size_t position_ = 0;     // the next one's place in it (1 to 3)
    bool invalid_ = false;
    bool ended_ = false;
};

}  // namespace tolmex
