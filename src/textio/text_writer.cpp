/*
 * Gathers stored-form bytes in the caller's buffer and passes them to the sink as it fills; after
 * one failed write later bytes are still accepted but dropped.
 */
#include "textio/text_writer.hpp"

#include <cstring>

namespace tolmex {

// A 0D already there stays, so 0D 0A becomes 0D 0D 0A.
std::string storedForm(std::string_view bytes) {
    std::string stored;
    // Worst case: every byte is 0A and doubles.
    stored.reserve(bytes.size() * 2);
    for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n')) {
        stored.append(bytes.substr(0, lf)).append("\r\n");
        bytes.remove_prefix(lf + 1);
    }
    return stored.append(bytes);
}

void DosTextWriter::append(const char* bytes, std::size_t count) {
    if (count == 0) return;
    if (count <= size_ - used_) {
        std::memcpy(buffer_ + used_, bytes, count);
        used_ += count;
        return;
    }
    while (count > 0) {
        // Terminates even after a failure, since flush() empties the buffer regardless. A buffer
        // filled exactly waits for the next call.
        if (used_ == size_) flush();
        const std::size_t room = size_ - used_;
        const std::size_t part = count < room ? count : room;
        std::memcpy(buffer_ + used_, bytes, part);
        used_ += part;
        bytes += part;
        count -= part;
    }
}

void DosTextWriter::write(std::string_view bytes) { writeStored(storedForm(bytes)); }

// Hands over `size` bytes at a time for as long as that many are kept; the rest moves to the front.
void DosTextWriter::handOverFullBuffers() {
    std::size_t start = 0;
    // With size_ 100 and used_ 250, two writes go out and 50 bytes move down.
    for (; used_ - start >= size_; start += size_) {
        if (!failed_ && !sink_.write(buffer_ + start, size_)) failed_ = true;
    }
    used_ -= start;
    if (used_ > 0) std::memmove(buffer_, buffer_ + start, used_);
}

bool DosTextWriter::flush() {
    if (used_ > 0 && !failed_ && !sink_.write(buffer_, used_)) failed_ = true;
    used_ = 0;
    return !failed_;
}

}  // namespace tolmex
