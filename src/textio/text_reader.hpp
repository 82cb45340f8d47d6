#pragma once

#include <cstddef>
#include <string_view>

#include "textio/byte_stream.hpp"

namespace tolmex {

enum class ReadResult { Line, End, Error };

// Reads a DOS text stream line by line: every 0D is dropped, a 1A ends the data, a read takes
// at most 254 bytes and stops after the first 0A, and a line ends at its first 00.
class DosTextReader {
public:
    static constexpr std::size_t kMaxRead = 254;

    // `buffer` stays owned by the caller and must outlive the reader; any size of 1 or more works.
    DosTextReader(ByteSource& source, char* buffer, std::size_t size)
        : source_(source), buffer_(buffer), size_(size) {}

    // On Line, `line` holds the read without its 0A and cut at its first 00. It points into the
    // reader's storage and stays valid until the next call.
    ReadResult readLine(std::string_view& line);

private:
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

    ReadResult readAcrossBoundaries(std::string_view& line);
    bool refill();
    std::size_t nextOf(std::size_t& cached, char byte);

    ByteSource& source_;
    char* buffer_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    // First 0D, 1A and 00 at or after pos_ (end_ when none), found once per stretch of buffer.
    std::size_t nextCR_ = kUnknown;
    std::size_t nextSUB_ = kUnknown;
    std::size_t nextNUL_ = kUnknown;
    bool ended_ = false;
    bool failed_ = false;
    char assembled_[kMaxRead];
};

}  // namespace tolmex
