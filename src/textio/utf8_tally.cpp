/*
 * Counts UTF-8 sequences in input that arrives in pieces: the lead byte, the next position and the
 * bytes still expected live in members, so a call may end inside a sequence and the next resumes
 * there.
 */
#include "textio/utf8_tally.hpp"

#include "textio/byte_scans.hpp"
#include "textio/utf8_decoder.hpp"

namespace tolmex {

void Utf8Tally::take(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size && !invalid_ && !ended_; ++i) {
        // Between sequences a run of ASCII changes nothing.
        if (expected_ == 0) i += asciiBeforeHighOrSub(bytes + i, size - i);
        if (i == size) break;
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (expected_ > 0) {
            // A 1A fails here too, since a sequence goes on only with 80 to BF: data that ends
            // mid-sequence is invalid.
            if (!utf8FitsAfter(lead_, position_, byte)) {
                invalid_ = true;
                break;
            }
            ++position_;
            if (--expected_ == 0) ++sequences_;
            continue;
        }
        if (byte == 0x1A) {
            ended_ = true;
        } else if (byte >= 0x80) {
            const std::size_t length = utf8SequenceLength(byte);
            invalid_ = length == 0;
            lead_ = byte;
            expected_ = length == 0 ? 0 : length - 1;
            position_ = 1;
        }
    }
}

}  // namespace tolmex
