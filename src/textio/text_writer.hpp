#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "textio/byte_stream.hpp"

namespace tolmex {

// The bytes as a DOS text stream stores them: every 0A becomes 0D 0A.
std::string storedForm(std::string_view bytes);

// Ends a line of text that stands just before `out`: the first `tailSize` bytes of `tail` (its
// fill, none of them 0A; copied as a fixed block of four) and the stored line end 0D 0A.
// Returns where the next line starts. `out` must have room for six bytes.
inline char* storeLineEnd(char* out, const char (&tail)[4], std::size_t tailSize) {
    std::memcpy(out, tail, sizeof tail);
    out += tailSize;
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

// Room a writer's buffer may have past its size, for a caller that stores bytes there itself.
inline constexpr std::size_t kWriterSpareRoom = 1024;

// Writes a DOS text stream: every 0A is stored as 0D 0A, no other byte changes. Bytes collect in
// the caller's buffer and go to the sink `size` bytes at a time; a failed write is remembered.
// `buffer` holds `size` bytes (1 or more) and `spareRoom` more, which only bytes stored
// directly use.
class DosTextWriter {
public:
    DosTextWriter(ByteSink& sink, char* buffer, std::size_t size, std::size_t spareRoom = 0)
        : sink_(sink), buffer_(buffer), size_(size), spareRoom_(spareRoom) {}

    // Writes bytes, each 0A stored as 0D 0A: for the few strings around the lines.
    void write(std::string_view bytes);
    // Writes bytes already in stored form (see storedForm), unchanged.
    void writeStored(std::string_view stored) { append(stored.data(), stored.size()); }
    // Writes `text` and the first `tailSize` bytes of `tail`, none of them 0A, then the stored
    // line end 0D 0A. The tail is copied as a fixed block of four, which keeps this path short.
    void writeLine(std::string_view text, const char (&tail)[4], std::size_t tailSize);
    // The free part of the buffer and its spare room, for a caller that stores bytes there
    // itself, already in stored form, and then keeps the first `count` of them with keep().
    // Once `size` bytes are kept they go to the sink, the rest staying at the front.
    char* spare() const { return buffer_ + used_; }
    std::size_t spareSize() const { return size_ + spareRoom_ - used_; }
    void keep(std::size_t count) {
        used_ += count;
        if (used_ >= size_) handOverFullBuffers();
    }
    std::size_t buffered() const { return used_; }
    // Hands the buffered bytes to the sink; false if any write so far has failed.
    bool flush();
    bool failed() const { return failed_; }

private:
    void append(const char* bytes, std::size_t count);
    void handOverFullBuffers();

    ByteSink& sink_;
    char* buffer_;
    std::size_t size_;
    std::size_t spareRoom_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

inline void DosTextWriter::writeLine(std::string_view text, const char (&tail)[4], std::size_t tailSize) {
    if (text.size() + sizeof tail + 2 <= size_ - used_) {
        char* const out = buffer_ + used_;
        if (!text.empty()) std::memcpy(out, text.data(), text.size());
        used_ = static_cast<std::size_t>(storeLineEnd(out + text.size(), tail, tailSize) - buffer_);
        return;
    }
    append(text.data(), text.size());
    append(tail, tailSize);
    append("\r\n", 2);
}

}  // namespace tolmex
