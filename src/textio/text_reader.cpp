#include "textio/text_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/byte_scans.hpp"

namespace tolmex {

namespace {
constexpr char kCR = '\x0D';
constexpr char kLF = '\x0A';
constexpr char kSUB = '\x1A';

bool holds(const char* data, std::size_t length, char byte) { return length > 0 && std::memchr(data, byte, length) != nullptr; }

// Sixteen bytes at a time while none is from 80 up.
const char* firstHighByte(const char* data, std::size_t length) {
    std::size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const std::uint32_t highs = highMask16(data + i);
        if (highs != 0) return data + i + std::countr_zero(highs);
    }
    for (; i < length; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80) return data + i;
    }
    return nullptr;
}

std::string_view cutAtNul(const char* data, std::size_t length) {
    const void* nul = std::memchr(data, '\0', length);
    if (nul != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    return {data, length};
}
}  // namespace

// One read: a view into the buffer where it lies there whole and holds no 0D (but one just
// before its 0A), 1A or 00; otherwise assembled a byte at a time. One pass over its control
// bytes, 16 at a time, finds its end and whatever else matters. A read cut off by the end of
// the buffer is moved to its front and the rest refilled, so that it too lies there whole.
ReadResult DosTextReader::readLine(std::string_view& line) {
    const char* const at = buffer_ + pos_;
    const std::size_t span = std::min(end_ - pos_, kMaxRead);
    bool clean = true;
    bool found = false;  // a 0A, maybe with its 0D
    std::size_t length = span;
    std::size_t taken = span;
    // While watching: bytes from 80 up among the blocks looked at, and whether the last was
    // short (those few bytes are looked at again).
    std::uint32_t highs = 0;
    bool shortBlock = false;
    for (std::size_t block = 0; block < span && !found; block += 16) {
        const std::size_t count = std::min<std::size_t>(16, span - block);
        shortBlock = count < 16;
        if (watching_ && !shortBlock) highs |= highMask16(at + block);
        std::uint32_t controls = count == 16 ? controlMask16(at + block) : controlMaskPortable(at + block, count);
        for (; controls != 0; controls &= controls - 1) {
            const std::size_t offset = block + static_cast<std::size_t>(std::countr_zero(controls));
            const char byte = at[offset];
            if (byte == kLF || (byte == kCR && offset + 1 < span && at[offset + 1] == kLF)) {
                length = offset;
                taken = offset + (byte == kCR ? 2 : 1);
                found = true;
                break;
            }
            if (byte == kCR && offset + 1 == span && span < kMaxRead) break;  // its 0A may come with a refill
            if (byte == kCR || byte == kSUB || byte == '\0') return readAcrossBoundaries(line);
            if (byte == '\t' || byte == '\x0C') clean = false;
        }
    }
    if (!found && span < kMaxRead) {
        if (pos_ > 0 && readMore()) return readLine(line);
        return readAcrossBoundaries(line);
    }
    if (watching_ && (highs != 0 || shortBlock)) {
        if (const char* high = firstHighByte(at, taken)) highByteMet(high);
    }
    clean_ = clean;
    continued_ = nextContinues_;
    nextContinues_ = !found;
    line = std::string_view(at, length);
    pos_ += taken;
    yielded_ = true;
    return ReadResult::Line;
}

namespace {
// The bytes from `from` (at most `room`) before the first 0D, 1A or 0A, or, while `watching`,
// the first byte from 80 up: sixteen at a time while no control byte stands among them.
std::size_t runBeforeStop(const char* from, std::size_t room, bool watching) {
    std::size_t run = 0;
    for (;;) {
        run = pastPlainBlocks(from, run, room, watching);
        if (run >= room) return room;
        const char byte = from[run];
        if (byte == '\r' || byte == '\x1A' || byte == '\n' || (watching && static_cast<unsigned char>(byte) >= 0x80)) return run;
        ++run;
    }
}
}  // namespace

// The general case: reads that cross a refill, hold a 1A, or drop a 0D. The text between
// those bytes is copied a run at a time.
ReadResult DosTextReader::readAcrossBoundaries(std::string_view& line) {
    std::size_t length = 0;
    while (length < kMaxRead) {
        if (pos_ == end_ && !readMore()) break;
        const std::size_t run = runBeforeStop(buffer_ + pos_, std::min(kMaxRead - length, end_ - pos_), watching_);
        std::memcpy(assembled_ + length, buffer_ + pos_, run);
        length += run;
        pos_ += run;
        if (length == kMaxRead || pos_ == end_) continue;
        const char byte = buffer_[pos_++];
        if (watching_ && static_cast<unsigned char>(byte) >= 0x80) highByteMet(buffer_ + pos_ - 1);
        if (byte == kCR) continue;
        if (byte == kSUB) {
            ended_ = true;
            endMarkMet_ = true;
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
    clean_ = !holds(line.data(), line.size(), '\t') && !holds(line.data(), line.size(), '\x0C');
    yielded_ = true;
    return ReadResult::Line;
}

// Everything before `at` was ASCII; the rest of the buffer is tallied now, each read after it
// as it comes.
void DosTextReader::highByteMet(const char* at) {
    watching_ = false;
    tallying_ = true;
    tally_.take(at, static_cast<std::size_t>(buffer_ + end_ - at));
    // The bytes just before it, for whether it stands in a word.
    const char* const from = at - std::min<std::size_t>(static_cast<std::size_t>(at - buffer_), 2);
    windows1252_.take(from, static_cast<std::size_t>(buffer_ + end_ - from));
}

bool DosTextReader::readMore() {
    if (ended_ || failed_ || end_ - pos_ == size_) return false;
    const std::size_t kept = end_ - pos_;
    if (kept > 0) std::memmove(buffer_, buffer_ + pos_, kept);
    pos_ = 0;
    end_ = kept;
    const std::size_t got = source_.read(buffer_ + kept, size_ - kept, failed_);
    if (failed_) return false;
    if (got == 0) {
        ended_ = true;
        padding_ = std::min(size_ - end_, kPadding);
        std::memset(buffer_ + end_, kSUB, padding_);
        return false;
    }
    if (tallying_) {
        tally_.take(buffer_ + end_, got);
        windows1252_.take(buffer_ + end_, got);
    }
    end_ += got;
    fromSource_ += got;
    return true;
}

}  // namespace tolmex
