#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/byte_stream.hpp"
#include "textio/utf8_tally.hpp"
#include "textio/windows1252_tally.hpp"

namespace tolmex {

enum class ReadResult { Line, End, Error };

// The line rule of a plain read, for a caller that takes such reads itself: its text ends at
// `end`, where a 0A or 0D 0A must stand. Returns where the next read starts, or null.
inline const char* afterPlainLineEnd(const char* end) {
    if (end[0] == '\n') return end + 1;
    if (end[0] == '\r' && end[1] == '\n') return end + 2;
    return nullptr;
}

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
    // The bytes read from the source and not yet taken, for a caller that takes simple lines
    // itself: whole reads ended by 0A (at most 254 bytes with it) that hold no 0D but one just
    // before the 0A, no 1A and no 00. Such a line is exactly what readLine would return.
    std::string_view unread() const { return {buffer_ + pos_, end_ - pos_}; }
    // Once the source has ended, the bytes after unread() that are 1A up to the buffer's end (at
    // most kPadding), so that a caller looking ahead in whole blocks can take the last reads too:
    // the 1A ends the data there as it would in the file.
    static constexpr std::size_t kPadding = 512;
    std::size_t padding() const { return padding_; }
    // Moves unread() to the buffer's front and reads more after it; false when nothing more
    // came (the end, an error, or a full buffer).
    bool readMore();
    // Marks the first `count` bytes of unread(), such lines, as read.
    void take(std::size_t count) {
        if (count == 0) return;
        pos_ += count;
        taken_ += count;
        nextContinues_ = false;
        yielded_ = true;
    }
    // True once any line has been read, by readLine or taken.
    bool yielded() const { return yielded_; }
    // True when a 1A ended the data (rather than the source's end).
    bool endMarkMet() const { return endMarkMet_; }
    // The source's bytes read and taken, by readLine or take(), as far as a file offset (a long)
    // counts them.
    unsigned long consumed() const { return fromSource_ - (end_ - pos_); }
    // How many bytes callers took so, in all.
    std::uint64_t taken() const { return taken_; }
    // False when the last line holds a tab or a form feed; the reader notes them on its way so
    // that line shaping need not look again.
    bool clean() const { return clean_; }
    // Tallying the source as UTF-8, for a run that takes its bytes as PC bytes. Until a byte from
    // 80 up is met there is nothing to tally: while watchingForHighBytes(), a caller that takes
    // lines itself must leave any line holding such a byte to readLine, which meets it; from
    // there on every byte is tallied as it is read.
    void watchForHighBytes() { watching_ = true; }
    bool watchingForHighBytes() const { return watching_; }
    // Multi-byte UTF-8 sequences read, when every byte from 80 up was part of one (else 0).
    std::uint64_t utf8Sequences() const { return tally_.sequences(); }
    // The bytes from 80 up, when every one read as Windows-1252 text (else 0).
    std::uint64_t windows1252Characters() const { return windows1252_.characters(); }
    // True when the last line goes on with the source line of the read before it, which ended
    // after 254 bytes without a line feed.
    bool continued() const { return continued_; }
    // True when the next read will go on so: the last one ended without a line feed.
    bool nextContinues() const { return nextContinues_; }

private:
    ReadResult readAcrossBoundaries(std::string_view& line);
    void highByteMet(const char* at);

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
    std::size_t padding_ = 0;
    std::uint64_t taken_ = 0;
    unsigned long fromSource_ = 0;
    bool yielded_ = false;
    bool endMarkMet_ = false;
    bool watching_ = false;
    bool tallying_ = false;
    Utf8Tally tally_;
    Windows1252Tally windows1252_;
    char assembled_[kMaxRead];
};

}  // namespace tolmex
