#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "textio/byte_stream.hpp"

namespace tolmex {

// Writes the target's blocks. Into a regular file, once it has grown past a few blocks, they
// are written on a thread of their own: the next block is converted while the last is copied
// into the page cache. A pipe or a device is written by the run's own thread, as it stands.
class DescriptorSink final : public ByteSink {
public:
    ~DescriptorSink() override { finish(); }
    bool write(const char* bytes, std::size_t count) override;
    // Waits until every block is written; false if any write failed.
    bool finish();
    int fd = -1;
    off_t written = 0;
    bool mayWriteBehind = false;  // a regular file: the blocks may be written on a thread
    int error = 0;                // the system's error number for the first failed write; read once finished

private:
    // Small targets, a sysop's usual bulletins, never pay for a thread.
    static constexpr int kBlocksBeforeThread = 4;
    bool writeHere(const char* bytes, std::size_t count);
    bool startThread(std::size_t blockSize);
    void writeBlocks();

    int blocks_ = 0;
    std::thread thread_;
    std::size_t room_ = 0;  // of each of the two blocks
    std::unique_ptr<char[]> handed_;   // a block handed over, not yet taken by the thread
    std::unique_ptr<char[]> writing_;  // the block the thread writes
    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    std::size_t handedSize_ = 0;
    bool hasHanded_ = false;
    bool busy_ = false;  // the thread is writing
    bool done_ = false;
    bool failed_ = false;
};

}  // namespace tolmex
