#pragma once

// The parts of TOLMEX.EXE's small runtime that are plain computation: kept apart from the DOS
// calls so that the tests run them on any system.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tolmex::dos {

// The stack's room below the top of the data segment; the heap has what lies between. A stack
// deeper than its room would write over the heap's last blocks, which only a full heap hands
// out: the conversion checks its deepest against it (kLeastStackRoom).
inline constexpr std::size_t kStackRoom = 32 * 1024;

// 64-bit division by shifting and subtracting: the compiler's own helpers are 32-bit
// protected-mode code and cannot run in real mode.
inline std::uint64_t divide64(std::uint64_t dividend, std::uint64_t divisor, std::uint64_t* remainder) {
    std::uint64_t quotient = 0, rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = (rest << 1) | ((dividend >> bit) & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= std::uint64_t{1} << bit;
        }
    }
    if (remainder != nullptr) *remainder = rest;
    return quotient;
}

// Splits the command tail as DOS gives it (at most 126 characters, ended by 0D) into words
// between spaces and tabs, in place; returns how many of at most `most` were found.
inline int splitCommandTail(char* tail, std::size_t length, char** words, int most) {
    int count = 0;
    std::size_t at = 0;
    while (at < length && tail[at] != '\r') {
        while (at < length && (tail[at] == ' ' || tail[at] == '\t')) tail[at++] = '\0';
        if (at >= length || tail[at] == '\r') break;
        if (count < most) words[count++] = tail + at;
        while (at < length && tail[at] != ' ' && tail[at] != '\t' && tail[at] != '\r') ++at;
    }
    if (at < length) tail[at] = '\0';
    return count;
}

// The log a command line names, as the program reads it: the word after a --log that stands
// first, or second after -q or --quiet; null when there is none.
inline const char* logNamedBy(char* const* words, int count) {
    const int at = count > 0 && (std::strcmp(words[0], "-q") == 0 || std::strcmp(words[0], "--quiet") == 0) ? 1 : 0;
    return at + 1 < count && std::strcmp(words[at], "--log") == 0 ? words[at + 1] : nullptr;
}

// The value of `name` in a DOS environment block ("NAME=value" strings, each NUL-ended, the
// block ended by an empty one); names match exactly. Null when it is not there.
inline const char* findVariable(const char* block, std::size_t size, const char* name) {
    const std::size_t nameLength = std::strlen(name);
    for (std::size_t at = 0; at < size && block[at] != '\0';) {
        const char* entry = block + at;
        const std::size_t length = strnlen(entry, size - at);
        if (length > nameLength && entry[nameLength] == '=' && std::memcmp(entry, name, nameLength) == 0) {
            return entry + nameLength + 1;
        }
        at += length + 1;
    }
    return nullptr;
}

// A first-fit heap over one block of memory: each block has a header with its size and
// whether it is taken; free neighbours are joined as the search passes them.
class Heap {
public:
    Heap(unsigned char* start, std::size_t size) : start_(start), end_(start + (size & ~(kAlign - 1))), top_(start) {}

    void* allocate(std::size_t size) {
        const std::size_t need = (size + sizeof(Header) + kAlign - 1) & ~(kAlign - 1);
        unsigned char* at = start_;
        while (at < top_) {
            Header* header = reinterpret_cast<Header*>(at);
            if (!header->taken) {
                // Join the free blocks that follow.
                while (at + header->size < top_ && !reinterpret_cast<Header*>(at + header->size)->taken) {
                    header->size += reinterpret_cast<Header*>(at + header->size)->size;
                }
                if (at + header->size == top_) {
                    top_ = at;  // a free end gives its room back
                    break;
                }
                if (header->size >= need) return take(header, need);
            }
            at += header->size;
        }
        if (static_cast<std::size_t>(end_ - top_) < need) return nullptr;
        Header* header = reinterpret_cast<Header*>(top_);
        header->size = need;
        top_ += need;
        header->taken = true;
        return header + 1;
    }
    void release(void* block) {
        if (block != nullptr) (static_cast<Header*>(block) - 1)->taken = false;
    }

private:
    struct Header {
        std::size_t size;  // with the header
        std::size_t taken;
    };
    // Every block starts on a header's alignment (4 bytes on DOS); `start` must be so aligned.
    static constexpr std::size_t kAlign = alignof(Header);
    void* take(Header* header, std::size_t need) {
        if (header->size >= need + sizeof(Header) + kAlign) {
            Header* rest = reinterpret_cast<Header*>(reinterpret_cast<unsigned char*>(header) + need);
            rest->size = header->size - need;
            rest->taken = false;
            header->size = need;
        }
        header->taken = true;
        return header + 1;
    }

    unsigned char* start_;
    unsigned char* end_;
    unsigned char* top_;  // where the blocks handed out so far end
};

}  // namespace tolmex::dos
