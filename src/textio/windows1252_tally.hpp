#pragma once

#include <cstddef>
#include <cstdint>

namespace tolmex {

// Whether bytes taken as PC bytes read as Windows-1252 text instead (Notepad's "ANSI"): every
// byte from 80 up a letter of that set standing in or beside a word, or its punctuation or a
// symbol standing outside one, none of the bytes it leaves unused, and no byte three times in
// a row as a PC line or box drawing is. Fed a read at a time; stops at the first 1A.
class Windows1252Tally {
public:
    void take(const char* bytes, std::size_t size);
    // The bytes from 80 up, when every one of them reads so; else 0.
    std::uint64_t characters() const;

private:
    unsigned char twoBack_ = '\n';
    unsigned char oneBack_ = '\n';  // a byte from 80 up here waits for the byte after it
    int run_ = 0;                   // times the last byte stands in a row
    std::uint64_t characters_ = 0;
    bool implausible_ = false;
    bool ended_ = false;
};

}  // namespace tolmex
