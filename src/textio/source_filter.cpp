#include "textio/source_filter.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace tolmex {

namespace {
constexpr char kSUB = '\x1A';

// Control bytes that have no role in the text: 01-1F but tab, line feed, form feed, 0D and 1A,
// and 7F. 00 keeps its role of ending a line.
constexpr std::array<bool, 256> kRemoved = [] {
    std::array<bool, 256> removed{};
    for (int byte = 0x01; byte < 0x20; ++byte) removed[static_cast<std::size_t>(byte)] = true;
    for (const int kept : {0x09, 0x0A, 0x0C, 0x0D, 0x1A}) removed[static_cast<std::size_t>(kept)] = false;
    removed[0x7F] = true;
    return removed;
}();
}  // namespace

std::size_t FilteredSource::read(char* destination, std::size_t capacity, bool& failed) {
    while (outStart_ == outEnd_) {
        if (passThrough_) return inner_.read(destination, capacity, failed);
        if (ended_ || !fill(failed)) return 0;
    }
    const std::size_t count = std::min(capacity, outEnd_ - outStart_);
    std::memcpy(destination, output_ + outStart_, count);
    outStart_ += count;
    return count;
}

// The mark decides only where the charset is left to the source. Until three bytes are there
// (or the source has ended) nothing is decided.
bool FilteredSource::decideOnMark() {
    if (carried_ < sizeof kMark && !innerEnded_) return false;
    const bool marked = carried_ >= sizeof kMark && std::memcmp(input_, kMark, sizeof kMark) == 0;
    decoding_ = filters_.charset == Charset::Utf8 || (filters_.charset == Charset::Default && marked);
    if (decoding_ && marked) {
        carried_ -= sizeof kMark;
        std::memmove(input_, input_ + sizeof kMark, carried_);
    }
    decided_ = true;
    return true;
}

bool FilteredSource::fill(bool& failed) {
    if (!innerEnded_) {
        const std::size_t got = inner_.read(input_ + carried_, sizeof input_ - carried_, failed);
        if (failed) return false;
        if (got == 0) innerEnded_ = true;
        carried_ += got;
    }
    if (!decided_ && !decideOnMark()) return true;

    std::size_t produced = 0;
    std::size_t consumed = 0;
    if (decoding_) {
        const DecodeStep step = decodeUtf8(input_, carried_, output_, innerEnded_, counts_.charset);
        produced = step.produced;
        consumed = step.consumed;
        ended_ = step.endOfData;
    } else {
        const void* sub = std::memchr(input_, kSUB, carried_);
        consumed = sub != nullptr ? static_cast<std::size_t>(static_cast<const char*>(sub) - input_) + 1 : carried_;
        ended_ = sub != nullptr;
        std::memcpy(output_, input_, consumed);
        produced = consumed;
    }
    if (filters_.removeCodes) produced = removeCodes(output_, produced);
    carried_ -= consumed;
    std::memmove(input_, input_ + consumed, carried_);
    if (innerEnded_ && carried_ == 0) ended_ = true;
    outStart_ = 0;
    outEnd_ = produced;
    // Bytes as they are and nothing to remove: the rest of the source needs no filter.
    if (!decoding_ && !filters_.removeCodes && !ended_) passThrough_ = true;
    return true;
}

std::size_t FilteredSource::removeCodes(char* bytes, std::size_t size) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = bytes[i];
        if (kRemoved[static_cast<unsigned char>(byte)]) {
            ++counts_.codesRemoved;
        } else {
            bytes[kept++] = byte;
        }
    }
    return kept;
}

}  // namespace tolmex
