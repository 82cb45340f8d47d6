#include "textio/windows1252_tally.hpp"

#include "textio/byte_scans.hpp"

namespace tolmex {

namespace {
bool asciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Windows-1252's letters from 80 up: Š Œ Ž š œ ž Ÿ and À to ÿ but × and ÷.
bool setLetter(unsigned char c) {
    return (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E ||
           c == 0x9F;
}

// Whether the byte from 80 up reads as Windows-1252 between the bytes around it.
bool readsAsWindows1252(unsigned char before, unsigned char byte, unsigned char after) {
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) return false;
    if (setLetter(byte)) return asciiLetter(before) || asciiLetter(after) || (before < 0x80 && after < 0x80);
    // Punctuation and symbols stand outside words, and not right after a letter from 80 up, as
    // the second byte of UTF-8 read as Windows-1252 does (Ã©).
    return !(asciiLetter(before) && asciiLetter(after)) && !(before >= 0x80 && setLetter(before));
}
}  // namespace

void Windows1252Tally::take(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size && !implausible_ && !ended_; ++i) {
        // After ASCII, a run of ASCII changes nothing but the two bytes last seen.
        if (oneBack_ < 0x80) {
            const std::size_t ascii = asciiBeforeHighOrSub(bytes + i, size - i);
            if (ascii >= 2) {
                i += ascii;
                twoBack_ = static_cast<unsigned char>(bytes[i - 2]);
                oneBack_ = static_cast<unsigned char>(bytes[i - 1]);
                run_ = 1;
                if (i == size) break;
            }
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (oneBack_ >= 0x80 && !readsAsWindows1252(twoBack_, oneBack_, byte)) implausible_ = true;
        run_ = byte == oneBack_ ? run_ + 1 : 1;
        if (byte >= 0x80 && run_ >= 3) implausible_ = true;
        if (byte >= 0x80) ++characters_;
        // After the end mark nothing counts; the byte before it has been judged.
        ended_ = byte == 0x1A;
        twoBack_ = oneBack_;
        oneBack_ = ended_ ? '\n' : byte;
    }
}

std::uint64_t Windows1252Tally::characters() const {
    const bool lastReads = oneBack_ < 0x80 || readsAsWindows1252(twoBack_, oneBack_, '\n');
    return implausible_ || !lastReads ? 0 : characters_;
}

}  // namespace tolmex
