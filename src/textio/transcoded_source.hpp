#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/byte_stream.hpp"

namespace tolmex {

// The character sets text may come in besides UTF-8 and the PC set: each is made UTF-8 first,
// so that one decoder turns every character into its PC byte or nearest stand-in.
enum class SingleByteSet {
    Windows1252,  // Windows' Western "ANSI", Notepad's
    Latin1,       // ISO-8859-1
    Latin9,       // ISO-8859-15: Latin-1 with the euro sign and eight letters more
};

// The character a byte stands for in `set`; bytes below 80 are themselves. 0xFFFD for a byte
// the set leaves unused.
char32_t characterOf(SingleByteSet set, unsigned char byte);

// The UTF-8 form of a character: its bytes in `out`, their count returned.
std::size_t utf8Bytes(char32_t character, char (&out)[4]);
// Appends the UTF-8 form of a character.
void appendUtf8(std::string& out, char32_t character);

// A whole text (the blurb) in `set`, as UTF-8.
std::string utf8FromSingleByte(std::string_view text, SingleByteSet set);

// Text in a single-byte set read as UTF-8.
class SingleByteSource final : public ByteSource {
public:
    SingleByteSource(ByteSource& inner, SingleByteSet set) : inner_(inner), set_(set) {}
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override;

private:
    ByteSource& inner_;
    SingleByteSet set_;
    char input_[512];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    char character_[4];  // the UTF-8 of the last byte taken, from characterAt_ still to hand over
    std::size_t characterSize_ = 0;
    std::size_t characterAt_ = 0;
};

// The UTF-16 marks an editor puts first (Notepad's "Unicode"): FF FE little-endian, FE FF big.
enum class Utf16Order { None, LittleEndian, BigEndian };
Utf16Order utf16MarkOf(std::string_view start);

// UTF-16 text, its mark first, read as UTF-8 without the mark (or, where `utf8Mark`, with the
// UTF-8 mark in its place, so that a reader of the result knows it for UTF-8). A surrogate
// without its pair, and an odd last byte, become U+FFFD.
class Utf16Source final : public ByteSource {
public:
    Utf16Source(ByteSource& inner, Utf16Order order, bool utf8Mark = false)
        : inner_(inner), bigEndian_(order == Utf16Order::BigEndian), markToWrite_(utf8Mark) {}
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override;

private:
    // Reads more of the inner source and decodes it into `pending_`.
    void decodeMore(bool& failed);

    ByteSource& inner_;
    bool bigEndian_;
    bool markToWrite_;
    bool markSkipped_ = false;
    bool innerEnded_ = false;
    char input_[512];
    std::size_t inputSize_ = 0;
    char16_t high_ = 0;  // a high surrogate waiting for its pair
    std::string pending_;  // UTF-8 not yet handed over
    std::size_t pendingAt_ = 0;
};

}  // namespace tolmex
