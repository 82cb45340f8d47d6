/*
 * Byte sources and sinks over C streams and memory, where a read may return fewer bytes than asked
 * before the end.
 */
#include "textio/byte_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tolmex {

std::size_t FileSource::read(char* destination, std::size_t capacity, bool& failed) {
    // Cleared so that error_ cannot pick up a number left by an earlier call.
    errno = 0;
    const std::size_t got = std::fread(destination, 1, capacity, file_);
    // A short count also comes at the end of the file; only ferror tells the two apart.
    if (got < capacity && std::ferror(file_)) {
        failed = true;
        error_ = errno;
    }
    return got;
}

std::size_t MemorySource::read(char* destination, std::size_t capacity, bool&) {
    const std::size_t got = std::min(capacity, bytes_.size());
    if (got > 0) std::memcpy(destination, bytes_.data(), got);
    bytes_.remove_prefix(got);
    return got;
}

std::size_t PrefixedSource::read(char* destination, std::size_t capacity, bool& failed) {
    // With 3 bytes left in first_ and room for 10, one read returns 3 and the next goes to rest_.
    if (first_.empty()) return rest_.read(destination, capacity, failed);
    const std::size_t got = std::min(capacity, first_.size());
    std::memcpy(destination, first_.data(), got);
    first_.remove_prefix(got);
    return got;
}

bool FileSink::write(const char* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, file_) == count;
}

bool StringSink::write(const char* bytes, std::size_t count) {
    // The parameter hides the member of the same name, hence this.
    this->bytes.append(bytes, count);
    return true;
}

}  // namespace tolmex
