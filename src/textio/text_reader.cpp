#include "textio/text_reader.hpp"

#include <algorithm>
#include <cstring>

namespace tolmex {

namespace {
constexpr char kCR = '\x0D';
constexpr char kLF = '\x0A';
constexpr char kSUB = '\x1A';

bool holds(const char* data, std::size_t length, char byte) { return length > 0 && std::memchr(data, byte, length) != nullptr; }

std::string_view cutAtNul(const char* data, std::size_t length) {
    const void* nul = std::memchr(data, '\0', length);
    if (nul != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    return {data, length};
}
}  // namespace

// One read: a view into the buffer where it lies there whole and holds no 0D (but one just
// before its 0A), 1A or 00; otherwise assembled a byte at a time.
ReadResult DosTextReader::readLine(std::string_view& line) {
    const char* const at = buffer_ + pos_;
    const std::size_t span = std::min(end_ - pos_, kMaxRead);
    const char* lf = span > 0 ? static_cast<const char*>(std::memchr(at, kLF, span)) : nullptr;
    if (lf == nullptr && span < kMaxRead) return readAcrossBoundaries(line);
    const char* const stop = lf != nullptr ? lf : at + span;
    const char* const contentEnd = lf != nullptr && stop > at && stop[-1] == kCR ? stop - 1 : stop;
    const auto length = static_cast<std::size_t>(contentEnd - at);
    if (holds(at, length, kCR) || holds(at, static_cast<std::size_t>(stop - at), kSUB) ||
        holds(at, static_cast<std::size_t>(stop - at), '\0')) {
        return readAcrossBoundaries(line);
    }
    clean_ = !holds(at, length, '\t') && !holds(at, length, '\x0C');
    continued_ = nextContinues_;
    nextContinues_ = lf == nullptr;
    line = std::string_view(at, length);
    pos_ = lf != nullptr ? static_cast<std::size_t>(lf + 1 - buffer_) : pos_ + span;
    return ReadResult::Line;
}

// The general case, one byte at a time: reads that cross a refill, hold a 1A, or drop a 0D.
ReadResult DosTextReader::readAcrossBoundaries(std::string_view& line) {
    std::size_t length = 0;
    while (length < kMaxRead) {
        if (pos_ == end_ && !refill()) break;
        const char byte = buffer_[pos_++];
        if (byte == kCR) continue;
        if (byte == kSUB) {
            ended_ = true;
            pos_ = end_;
            break;
        }
        assembled_[length++] = byte;
        if (byte == kLF) break;
    }
    if (failed_) return ReadResult::Error;
    if (length == 0) return ReadResult::End;
    continued_ = nextContinues_;
    nextContinues_ = assembled_[length - 1] != kLF;
    if (!nextContinues_) --length;
    line = cutAtNul(assembled_, length);
    clean_ = line.find_first_of("\t\x0C") == std::string_view::npos;
    return ReadResult::Line;
}

bool DosTextReader::refill() {
    if (ended_ || failed_) return false;
    const std::size_t got = source_.read(buffer_, size_, failed_);
    if (failed_) return false;
    if (got == 0) {
        ended_ = true;
        return false;
    }
    pos_ = 0;
    end_ = got;
    return true;
}

}  // namespace tolmex
