#pragma once

#include <cstddef>
#include <string_view>

#include "textio/byte_stream.hpp"

namespace tolmex {

// Writes a DOS text stream: every 0A is stored as 0D 0A, no other byte changes. Bytes collect in
// the caller's buffer and go to the sink a buffer at a time; a failed write is remembered.
class DosTextWriter {
public:
    DosTextWriter(ByteSink& sink, char* buffer, std::size_t size)
        : sink_(sink), buffer_(buffer), size_(size) {}

    void write(std::string_view bytes);
    // Writes `text` and `tail`, which hold no 0A, then the stored line end 0D 0A.
    void writeLine(std::string_view text, std::string_view tail);
    // Hands the buffered bytes to the sink; false if any write so far has failed.
    bool flush();
    bool failed() const { return failed_; }

private:
    void append(const char* bytes, std::size_t count);

    ByteSink& sink_;
    char* buffer_;
    std::size_t size_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace tolmex
