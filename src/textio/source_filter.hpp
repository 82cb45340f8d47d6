#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "textio/byte_stream.hpp"
#include "textio/transcoded_source.hpp"
#include "textio/utf8_decoder.hpp"

namespace tolmex {

enum class Charset {
    Default,  // bytes as they are, unless the source starts with the UTF-8 mark
    Utf8,
    Cp437,    // bytes as they are, a leading mark included
    Windows1252,
    Latin1,
    Latin9,
};

// The single-byte set a charset reads its text from, made UTF-8 before it is decoded; nothing
// for the others.
constexpr std::optional<SingleByteSet> singleByteSetOf(Charset charset) {
    if (charset == Charset::Windows1252) return SingleByteSet::Windows1252;
    if (charset == Charset::Latin1) return SingleByteSet::Latin1;
    if (charset == Charset::Latin9) return SingleByteSet::Latin9;
    return std::nullopt;
}

// How the source's bytes are taken before the DOS text stream reads them.
struct SourceFilters {
    Charset charset = Charset::Default;
    bool removeCodes = false;  // drop control bytes without a role in the text
};

struct FilterCounts {
    CharsetCounts charset;
    std::uint64_t codesRemoved = 0;

    FilterCounts& operator+=(const FilterCounts& other) {
        charset += other.charset;
        codesRemoved += other.codesRemoved;
        return *this;
    }
};

// False when the source's bytes reach the reader untouched whatever they hold.
constexpr bool filtersAnything(const SourceFilters& filters) {
    return filters.charset != Charset::Cp437 || filters.removeCodes;
}

// The source seen through its filters, a read at a time and in constant memory: decoded from
// UTF-8 into the PC character set, then rid of control bytes, up to the first 1A (the end of the
// data). Where nothing is to be done the inner source is read directly.
class FilteredSource final : public ByteSource {
public:
    // The inner source is read `readSize` bytes at a time (at most kLargestRead, at least kLeastRead;
    // that little where memory for more cannot be had).
    static constexpr std::size_t kLargestRead = 65536;
    static constexpr std::size_t kLeastRead = 64;
    FilteredSource(ByteSource& inner, const SourceFilters& filters, std::size_t readSize = kLargestRead)
        : inner_(inner), filters_(filters),
          readSize_(readSize < kLeastRead ? kLeastRead : readSize > kLargestRead ? kLargestRead : readSize),
          allocated_(new (std::nothrow) char[readSize_]) {
        if (!allocated_) readSize_ = kLeastRead;
        input_ = allocated_ ? allocated_.get() : least_;
    }
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override;
    const FilterCounts& counts() const { return counts_; }
    // True once the start has been looked at for the mark.
    bool decided() const { return decided_; }
    // True once the source has been found to be decoded from UTF-8 (by CHARSET or its mark).
    bool decodes() const { return decoding_; }
    // True once the end of the data, its first 1A, has been handed over.
    bool endOfData() const { return ended_; }

private:
    // Decoding looks this far ahead where it can, so that the marks after a character are
    // there with it.
    static constexpr std::size_t kLookahead = 32;
    static constexpr unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};

    // Reads more of the inner source behind what is waiting; false after a read error.
    bool refill(bool& failed);
    std::size_t readInto(char* destination, std::size_t capacity, bool& failed);
    void decideOnMark();
    std::size_t waiting() const { return inEnd_ - inStart_; }

    ByteSource& inner_;
    SourceFilters filters_;
    FilterCounts counts_;
    Utf8State utf8_;
    bool decided_ = false;      // the start has been looked at for the mark
    bool decoding_ = false;
    bool passThrough_ = false;  // nothing to do: once what waits is handed over, read the inner source
    bool innerEnded_ = false;
    bool ended_ = false;        // the end of the data has been reached
    std::size_t inStart_ = 0;   // input_ holds the bytes read but not yet handed over
    std::size_t inEnd_ = 0;
    std::size_t readSize_;
    std::unique_ptr<char[]> allocated_;
    char least_[kLeastRead];
    char* input_;
    char spill_[16];
    std::size_t spillStart_ = 0;
    std::size_t spillEnd_ = 0;
};

// Removes the control bytes without a role in the text up to and with the first 1A, the end of
// the data (`ended` set then); returns the bytes kept.
std::size_t removeCodes(char* bytes, std::size_t size, bool& ended, std::uint64_t& removed);

}  // namespace tolmex
