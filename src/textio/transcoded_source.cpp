/*
 * Turns text in single-byte sets and UTF-16 into UTF-8, either a whole string at once or as a
 * stream pulled through another source. Both streaming readers take raw bytes from the inner
 * source into input_, encode them with the same UTF-8 helper and keep what the caller has no room
 * for until its next read. State held between calls lets a character be split at any point, on the
 * way in or on the way out.
 */
#include "textio/transcoded_source.hpp"

#include <algorithm>
#include <cstring>

namespace tolmex {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252's bytes 80 to 9F; the rest from A0 up are Latin-1's.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Where ISO-8859-15 differs from Latin-1.
char32_t latin9Of(unsigned char byte) {
    switch (byte) {
        case 0xA4: return 0x20AC;
        case 0xA6: return 0x0160;
        case 0xA8: return 0x0161;
        case 0xB4: return 0x017D;
        case 0xB8: return 0x017E;
        case 0xBC: return 0x0152;
        case 0xBD: return 0x0153;
        case 0xBE: return 0x0178;
        default: return byte;
    }
}
}  // namespace

// Below 80 the sets agree, so those bytes skip the switch. As Windows-1252, byte 80 takes table
// entry 0, 20AC, while byte 81, which has no character there, becomes FFFD.
char32_t characterOf(SingleByteSet set, unsigned char byte) {
    if (byte < 0x80) return byte;
    switch (set) {
        case SingleByteSet::Windows1252: return byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
        case SingleByteSet::Latin1: return byte;
        case SingleByteSet::Latin9: return latin9Of(byte);
    }
    return byte;
}

// Returns how many of the four bytes were set; the rest stay untouched. 20AC takes the three-byte
// branch: E0|2, 80|02, 80|2C, so E2 82 AC. Surrogates and values past 10FFFF are not checked for
// here.
std::size_t utf8Bytes(char32_t c, char (&out)[4]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void appendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, utf8Bytes(c, bytes));
}

std::string utf8FromSingleByte(std::string_view text, SingleByteSet set) {
    std::string out;
    for (const char byte : text) appendUtf8(out, characterOf(set, static_cast<unsigned char>(byte)));
    return out;
}

// A character that does not fit waits for the next read; the inner source is read only when
// nothing has been produced yet, so that a pipe is never waited on with text in hand.
std::size_t SingleByteSource::read(char* destination, std::size_t capacity, bool& failed) {
    std::size_t produced = 0;
    while (produced < capacity) {
        if (characterAt_ < characterSize_) {
            destination[produced++] = character_[characterAt_++];
            continue;
        }
        // Both 0 after an empty inner read, so a later call asks the inner source again.
        if (start_ == end_) {
            if (produced > 0) break;
            start_ = 0;
            end_ = inner_.read(input_, sizeof input_, failed);
            if (end_ == 0) break;
        }
        characterSize_ = utf8Bytes(characterOf(set_, static_cast<unsigned char>(input_[start_++])), character_);
        characterAt_ = 0;
    }
    return produced;
}

Utf16Order utf16MarkOf(std::string_view start) {
    if (start.starts_with("\xFF\xFE")) return Utf16Order::LittleEndian;
    if (start.starts_with("\xFE\xFF")) return Utf16Order::BigEndian;
    return Utf16Order::None;
}

void Utf16Source::decodeMore(bool& failed) {
    if (!innerEnded_) {
        // New bytes go after the odd byte kept from the last round, so that pair is joined again.
        const std::size_t got = inner_.read(input_ + inputSize_, sizeof input_ - inputSize_, failed);
        innerEnded_ = got == 0 || failed;
        inputSize_ += got;
    }
    pending_.clear();
    pendingAt_ = 0;
    std::size_t at = 0;
    // The first two bytes are dropped without being compared, and only once both are there. The
    // mark written in their place is its UTF-8 form.
    if (!markSkipped_ && inputSize_ >= 2) {
        at = 2;
        markSkipped_ = true;
        if (markToWrite_) pending_ = "\xEF\xBB\xBF";
    }
    for (; at + 2 <= inputSize_; at += 2) {
        const auto first = static_cast<unsigned char>(input_[at]);
        const auto second = static_cast<unsigned char>(input_[at + 1]);
        const auto unit = static_cast<char16_t>(bigEndian_ ? (first << 8) | second : (second << 8) | first);
        // A high half may be the last unit of a round, so it waits in high_ for the next one. D83D
        // then DE00 gives 10000 + (3D << 10) + 200 = 1F600.
        if (high_ != 0) {
            const char16_t high = high_;
            high_ = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                appendUtf8(pending_, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            // The high half had no partner. The current unit still goes on below: D83D then 0041
            // gives FFFD and an A.
            appendUtf8(pending_, kReplacement);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_ = unit;
        } else {
            appendUtf8(pending_, unit >= 0xDC00 && unit <= 0xDFFF ? kReplacement : unit);
        }
    }
    // An odd byte waits for its pair, unless nothing more comes.
    const std::size_t left = inputSize_ - at;
    if (left > 0) std::memmove(input_, input_ + at, left);
    inputSize_ = left;
    if (innerEnded_) {
        // A lone high half and an odd byte left together give one replacement, not two.
        if (high_ != 0 || inputSize_ > 0) appendUtf8(pending_, kReplacement);
        high_ = 0;
        inputSize_ = 0;
    }
}

std::size_t Utf16Source::read(char* destination, std::size_t capacity, bool& failed) {
    // What the inner source's end leaves is decoded with it; after that nothing comes.
    while (pendingAt_ == pending_.size()) {
        if (innerEnded_ || failed) return 0;
        // A round may decode to nothing, as when only one byte came; returning 0 then would look
        // like the end, hence the loop.
        decodeMore(failed);
    }
    const std::size_t take = std::min(capacity, pending_.size() - pendingAt_);
    std::memcpy(destination, pending_.data() + pendingAt_, take);
    pendingAt_ += take;
    return take;
}

}  // namespace tolmex
