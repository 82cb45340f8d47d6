#include "textio/text_reader.hpp"

#include <algorithm>
#include <cstring>

namespace tolmex {

namespace {
constexpr char kCR = '\x0D';
constexpr char kLF = '\x0A';
constexpr char kSUB = '\x1A';

std::string_view cutAtNul(const char* data, std::size_t length) {
    const void* nul = std::memchr(data, '\0', length);
    if (nul != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    return {data, length};
}
}  // namespace

std::size_t DosTextReader::nextOf(std::size_t& cached, char byte) {
    if (cached == kUnknown || cached < pos_) {
        const void* hit = std::memchr(buffer_ + pos_, byte, end_ - pos_);
        cached = hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_) : end_;
    }
    return cached;
}

ReadResult DosTextReader::readLine(std::string_view& line) {
    // Fast path: the whole read lies in the buffer and needs no byte dropped, except a 0D
    // right before its 0A. Then the line is a view into the buffer.
    const std::size_t available = end_ - pos_;
    if (available > 0) {
        const std::size_t span = std::min(available, kMaxRead);
        const char* start = buffer_ + pos_;
        const char* lf = static_cast<const char*>(std::memchr(start, kLF, span));
        if (lf != nullptr || span == kMaxRead) {
            const std::size_t stop = lf != nullptr ? static_cast<std::size_t>(lf - buffer_) : pos_ + span;
            std::size_t contentEnd = stop;
            const std::size_t cr = nextOf(nextCR_, kCR);
            const bool crOnlyBeforeLf = lf != nullptr && cr + 1 == stop;
            if (nextOf(nextSUB_, kSUB) >= stop && (cr >= stop || crOnlyBeforeLf)) {
                if (crOnlyBeforeLf) contentEnd = cr;
                const std::size_t nul = nextOf(nextNUL_, '\0');
                if (nul < contentEnd) contentEnd = nul;
                line = std::string_view(start, contentEnd - pos_);
                pos_ = lf != nullptr ? stop + 1 : stop;
                return ReadResult::Line;
            }
        }
    }
    return readAcrossBoundaries(line);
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
    if (assembled_[length - 1] == kLF) --length;
    line = cutAtNul(assembled_, length);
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
    nextCR_ = nextSUB_ = nextNUL_ = kUnknown;
    return true;
}

}  // namespace tolmex
