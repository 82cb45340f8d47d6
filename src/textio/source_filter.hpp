#pragma once

#include <cstddef>
#include <cstdint>

#include "textio/byte_stream.hpp"
#include "textio/utf8_decoder.hpp"

namespace tolmex {

enum class Charset {
    Default,  // bytes as they are, unless the source starts with the UTF-8 mark
    Utf8,
    Cp437,    // bytes as they are, a leading mark included
};

// How the source's bytes are taken before the DOS text stream reads them.
struct SourceFilters {
    Charset charset = Charset::Default;
    bool removeCodes = false;  // drop control bytes without a role in the text
};

struct FilterCounts {
    CharsetCounts charset;
    std::uint64_t codesRemoved = 0;
};

// False when the source's bytes reach the reader untouched whatever they hold.
constexpr bool filtersAnything(const SourceFilters& filters) {
    return filters.charset != Charset::Cp437 || filters.removeCodes;
}

// The source seen through its filters, a piece at a time and in constant memory: decoded from
// UTF-8 into the PC character set, then rid of control bytes, up to the first 1A (the end of the
// data). Where nothing is to be done the inner source is read directly.
class FilteredSource final : public ByteSource {
public:
    FilteredSource(ByteSource& inner, const SourceFilters& filters) : inner_(inner), filters_(filters) {}
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override;
    const FilterCounts& counts() const { return counts_; }

private:
    static constexpr std::size_t kPiece = 8192;
    static constexpr unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};

    bool fill(bool& failed);
    bool decideOnMark();
    std::size_t removeCodes(char* bytes, std::size_t size);

    ByteSource& inner_;
    SourceFilters filters_;
    FilterCounts counts_;
    bool decided_ = false;     // the start has been looked at for the mark
    bool decoding_ = false;
    bool passThrough_ = false;  // nothing to do: once the output is drained, read the inner source
    bool innerEnded_ = false;
    bool ended_ = false;        // the end of the data has been reached
    std::size_t carried_ = 0;   // bytes at the front of input_ still waiting: a cut sequence or the start
    std::size_t outStart_ = 0;
    std::size_t outEnd_ = 0;
    char input_[kPiece];
    char output_[kPiece];
};

}  // namespace tolmex
