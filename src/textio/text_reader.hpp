#pragma once

#include <cstddef>
#include <cstring>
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
    // Hands every further line to `handle(line, clean, continued)` until the data ends; returns
    // End, or Error after a read error. Same lines as readLine, found faster: runs of ordinary lines
    // are taken in a loop of their own, with the position held in registers.
    template <typename Handle>
    ReadResult readLines(Handle&& handle);
    // False when the last line holds a tab or a form feed; the reader notes them on its way so
    // that line shaping need not look again.
    bool clean() const { return clean_; }
    // True when the last line goes on with the source line of the read before it, which ended
    // after 254 bytes without a line feed.
    bool continued() const { return continued_; }

private:
    // The 0A that ends the read starting at `at` when that read lies in the buffer (which ends
    // at `end`) and stops short of `special`, the first special byte; null otherwise.
    static const char* plainLineEnd(const char* at, const char* end, const char* special) {
        const std::size_t available = static_cast<std::size_t>(end - at);
        const std::size_t span = available < kMaxRead ? available : kMaxRead;
        const char* lf = span > 0 ? static_cast<const char*>(std::memchr(at, '\n', span)) : nullptr;
        return lf != nullptr && lf <= special ? lf : nullptr;
    }
    ReadResult readSpecialLine(std::string_view& line);
    ReadResult readAcrossBoundaries(std::string_view& line);
    bool refill();
    // Sets `next` to the first `byte` at or after pos_, or end_ when the buffer holds none.
    void findNext(std::size_t& next, char byte);
    void updateSpecialPositions(bool refilled = false);
    ReadResult readAroundSpecials(std::string_view& line, const char* lf, std::size_t stop);

    ByteSource& source_;
    char* buffer_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    // Where the next 0D, 1A, 00, tab and form feed stand in the buffer: each is searched for
    // again only once the reading has passed it, so plain text costs one scan per buffer.
    std::size_t nextCR_ = 0;
    std::size_t nextSUB_ = 0;
    std::size_t nextNUL_ = 0;
    std::size_t nextTab_ = 0;
    std::size_t nextFormFeed_ = 0;
    std::size_t nextSpecial_ = 0;  // the first of the five
    bool clean_ = true;
    bool continued_ = false;
    bool nextContinues_ = false;  // the read before stopped without a line feed
    bool ended_ = false;
    bool failed_ = false;
    char assembled_[kMaxRead];
};

inline ReadResult DosTextReader::readLine(std::string_view& line) {
    // Fast path: a plain line is a view into the buffer.
    const char* start = buffer_ + pos_;
    if (const char* lf = plainLineEnd(start, buffer_ + end_, buffer_ + nextSpecial_)) {
        clean_ = true;
        continued_ = nextContinues_;
        nextContinues_ = false;
        line = std::string_view(start, static_cast<std::size_t>(lf - start));
        pos_ += line.size() + 1;
        return ReadResult::Line;
    }
    return readSpecialLine(line);
}

template <typename Handle>
ReadResult DosTextReader::readLines(Handle&& handle) {
    std::string_view line;
    for (;;) {
        // The buffer's end and first special byte stay put within the run, so they are held here.
        const char* at = buffer_ + pos_;
        const char* const end = buffer_ + end_;
        const char* const special = buffer_ + nextSpecial_;
        if (nextContinues_) {
            // A plain line here ends with its line feed, so only the first can go on from before.
            if (const char* lf = plainLineEnd(at, end, special)) {
                nextContinues_ = false;
                handle(std::string_view(at, static_cast<std::size_t>(lf - at)), true, true);
                at = lf + 1;
            }
        }
        while (const char* lf = plainLineEnd(at, end, special)) {
            handle(std::string_view(at, static_cast<std::size_t>(lf - at)), true, false);
            at = lf + 1;
        }
        pos_ = static_cast<std::size_t>(at - buffer_);
        const ReadResult result = readLine(line);
        if (result != ReadResult::Line) return result;
        handle(line, clean_, continued_);
    }
}

}  // namespace tolmex
