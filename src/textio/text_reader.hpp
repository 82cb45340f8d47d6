#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/byte_stream.hpp"
#include "textio/control_bytes.hpp"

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
    // End, or Error after a read error. Same lines as readLine, found faster: one pass over the
    // buffer finds its control bytes, and the lines among them that need no more than a view
    // into the buffer are handed over in a loop of their own.
    template <typename Handle>
    ReadResult readLines(Handle&& handle);
    // False when the last line holds a tab or a form feed; the reader notes them on its way so
    // that line shaping need not look again.
    bool clean() const { return clean_; }
    // True when the last line goes on with the source line of the read before it, which ended
    // after 254 bytes without a line feed.
    bool continued() const { return continued_; }

private:
    ReadResult readAcrossBoundaries(std::string_view& line);
    bool refill();

    ByteSource& source_;
    char* buffer_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool clean_ = true;
    bool continued_ = false;
    bool nextContinues_ = false;  // the read before stopped without a line feed
    bool ended_ = false;
    bool failed_ = false;
    char assembled_[kMaxRead];
};

// The next control byte at or after `scanned`, 64 bytes at a time: `controls` holds the bits of
// those not yet taken in the window at `window`. Null when the buffer holds no more.
struct ControlScan {
    const char* window;
    const char* scanned;
    const char* end;
    std::uint64_t controls = 0;

    const char* next() {
        while (controls == 0) {
            if (end - scanned >= 64) {
                controls = controlMask64(scanned);
                window = scanned;
                scanned += 64;
            } else if (scanned < end) {
                controls = controlMaskPortable(scanned, static_cast<std::size_t>(end - scanned));
                window = scanned;
                scanned = end;
            } else {
                return nullptr;
            }
        }
        const char* control = window + std::countr_zero(controls);
        controls &= controls - 1;
        return control;
    }
};

template <typename Handle>
ReadResult DosTextReader::readLines(Handle&& handle) {
    std::string_view line;
    for (;;) {
        // The lines that lie whole in the buffer, with no 0D but one before their 0A, no 1A and
        // no 00, are views into it. Control bytes are found 64 at a time; most are line feeds.
        const char* const end = buffer_ + end_;
        const char* start = buffer_ + pos_;
        ControlScan scan{start, start, end};
        bool continued = nextContinues_;
        bool clean = true;
        while (const char* control = scan.next()) {
            if (static_cast<std::size_t>(control - start) >= kMaxRead) break;  // a full read: the general way
            const char byte = *control;
            const char* next = control + 1;
            if (byte == '\r') {
                if (next == end || *next != '\n') break;
                scan.next();  // the 0A after it
                ++next;
            } else if (byte != '\n') {
                if (byte == '\t' || byte == '\x0C') clean = false;
                if (byte == '\x1A' || byte == '\0') break;
                continue;
            }
            handle(std::string_view(start, static_cast<std::size_t>(control - start)), clean, continued);
            start = next;
            continued = false;
            clean = true;
        }
        pos_ = static_cast<std::size_t>(start - buffer_);
        nextContinues_ = continued;
        const ReadResult result = readLine(line);
        if (result != ReadResult::Line) return result;
        handle(line, clean_, continued_);
    }
}

}  // namespace tolmex
