#pragma once

#include <algorithm>
#include <string>

#include "textio/byte_stream.hpp"

namespace tolmex::test {

// A config file with the "tolmex" block holding one section `label` with `body`.
std::string configWith(const std::string& label, const std::string& body);

// The bytes as stored: every 0A becomes 0D 0A. Kept apart from the program's own translation,
// so that a fault there cannot cancel itself out in the expectations.
std::string stored(const std::string& bytes);

// Bytes shown as hex pairs, so a failed comparison shows where they differ.
std::string hex(const std::string& bytes);

// Hands out its bytes `piece` at a time, as a pipe may.
class TrickleSource final : public ByteSource {
public:
    TrickleSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    std::size_t read(char* destination, std::size_t capacity, bool&) override {
        const std::size_t count = std::min({capacity, piece_, bytes_.size() - at_});
        bytes_.copy(destination, count, at_);
        at_ += count;
        return count;
    }

private:
    std::string bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

}  // namespace tolmex::test
