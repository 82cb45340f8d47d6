#include "textio/text_reader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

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

void DosTextReader::findNext(std::size_t& next, char byte) {
    const void* hit = std::memchr(buffer_ + pos_, byte, end_ - pos_);
    next = hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_) : end_;
}

// Brings the five positions up to pos_: each is looked for again only once the reading has
// passed it, or everywhere in a buffer just filled.
void DosTextReader::updateSpecialPositions(bool refilled) {
    const std::pair<std::size_t*, char> specials[] = {
        {&nextCR_, kCR}, {&nextSUB_, kSUB}, {&nextNUL_, '\0'}, {&nextTab_, '\t'}, {&nextFormFeed_, '\x0C'}};
    for (const auto& [next, byte] : specials) {
        if (refilled || *next < pos_) findNext(*next, byte);
    }
    nextSpecial_ = std::min({nextCR_, nextSUB_, nextNUL_, nextTab_, nextFormFeed_});
}

// Any read that is not a plain line in the buffer: a full read of 254 bytes, one with special
// bytes, or one that goes on past the buffer.
ReadResult DosTextReader::readSpecialLine(std::string_view& line) {
    const std::size_t available = end_ - pos_;
    const std::size_t span = available < kMaxRead ? available : kMaxRead;
    const char* lf = span > 0 ? static_cast<const char*>(std::memchr(buffer_ + pos_, kLF, span)) : nullptr;
    if (lf == nullptr && span < kMaxRead) return readAcrossBoundaries(line);
    return readAroundSpecials(line, lf, lf != nullptr ? static_cast<std::size_t>(lf - buffer_) : pos_ + span);
}

// A read that lies in the buffer but may hold a special byte: a view still serves when the only
// 0D stands right before the 0A; tabs and form feeds are left for line shaping to clean.
ReadResult DosTextReader::readAroundSpecials(std::string_view& line, const char* lf, std::size_t stop) {
    updateSpecialPositions();
    const std::size_t contentEnd = lf != nullptr && nextCR_ + 1 == stop ? stop - 1 : stop;
    if (nextCR_ < contentEnd || nextSUB_ < stop || nextNUL_ < stop) return readAcrossBoundaries(line);
    clean_ = nextTab_ >= contentEnd && nextFormFeed_ >= contentEnd;
    continued_ = nextContinues_;
    nextContinues_ = lf == nullptr;
    line = std::string_view(buffer_ + pos_, contentEnd - pos_);
    pos_ = lf != nullptr ? stop + 1 : stop;
    updateSpecialPositions();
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
    updateSpecialPositions(true);
    return true;
}

}  // namespace tolmex
