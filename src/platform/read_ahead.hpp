#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "textio/byte_stream.hpp"

namespace tolmex {

// True where reading `file` never waits for another process: a regular file. Only such a source
// is read ahead, so that a run that ends early never waits on a pipe to end its thread.
bool readsWithoutWaiting(std::FILE* file);

// A source read through this one: where `allowed`, once it has given `before` bytes and says its
// reads are costly (a source decoded from UTF-8), it is read on a thread of its own, parts ahead
// of the run, so that the next part is decoded while the last is converted. Elsewhere, and where
// no thread or memory for the parts can be had, it is read by the run's own thread, as it stands.
class ReadAhead final : public ByteSource {
public:
    // Small sources, a sysop's usual bulletins, never pay for a thread.
    static constexpr std::size_t kBytesBeforeThread = std::size_t{1} << 20;
    ReadAhead(ByteSource& inner, bool allowed, std::size_t before = kBytesBeforeThread);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override;
    // Ends the reading thread, if there is one: the inner source is the caller's alone again.
    void stop();
    // True once a thread has taken over the reads.
    bool readsAhead() const;

private:
    struct Ahead;
    bool start();

    ByteSource& inner_;
    std::size_t before_;
    std::size_t given_ = 0;
    bool settled_;  // whether to read ahead has been decided
    std::unique_ptr<Ahead> ahead_;
};

}  // namespace tolmex
