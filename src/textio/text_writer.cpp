#include "textio/text_writer.hpp"

#include <cstring>

namespace tolmex {

std::string storedForm(std::string_view bytes) {
    std::string stored;
    stored.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        if (byte == '\n') stored += '\r';
        stored += byte;
    }
    return stored;
}

void DosTextWriter::append(const char* bytes, std::size_t count) {
    if (count == 0) return;
    if (count <= size_ - used_) {
        std::memcpy(buffer_ + used_, bytes, count);
        used_ += count;
        return;
    }
    while (count > 0) {
        if (used_ == size_) flush();
        const std::size_t room = size_ - used_;
        const std::size_t part = count < room ? count : room;
        std::memcpy(buffer_ + used_, bytes, part);
        used_ += part;
        bytes += part;
        count -= part;
    }
}

void DosTextWriter::write(std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const char* lf = static_cast<const char*>(std::memchr(data, '\n', left));
        if (lf == nullptr) {
            append(data, left);
            return;
        }
        const std::size_t before = static_cast<std::size_t>(lf - data);
        append(data, before);
        append("\r\n", 2);
        data = lf + 1;
        left -= before + 1;
    }
}

bool DosTextWriter::flush() {
    if (used_ > 0 && !failed_ && !sink_.write(buffer_, used_)) failed_ = true;
    used_ = 0;
    return !failed_;
}

}  // namespace tolmex
