#include "platform/write_behind_posix.hpp"

#include <cerrno>
#include <new>
#include <system_error>

#include "platform/posix_files.hpp"
#include "platform/posix_signals.hpp"
#include "textio/byte_scans.hpp"

namespace tolmex {

bool DescriptorSink::writeHere(const char* bytes, std::size_t count) {
    if (!writeAll(fd, bytes, count)) {
        if (error == 0) error = errno;
        return false;
    }
    written += static_cast<off_t>(count);
    return true;
}

// Without memory for the blocks or a thread to be had, the blocks are written here. The
// thread takes no signal: each goes to the run's own thread, whose handlers and held masks
// decide what it does.
bool DescriptorSink::startThread(std::size_t blockSize) {
    mayWriteBehind = false;
    handed_.reset(new (std::nothrow) char[blockSize]);
    writing_.reset(new (std::nothrow) char[blockSize]);
    if (!handed_ || !writing_) return false;
    room_ = blockSize;
    const SignalsHeld held;
    try {
        thread_ = std::thread(&DescriptorSink::writeBlocks, this);
        mayWriteBehind = true;
    } catch (const std::system_error&) {
    }
    return mayWriteBehind;
}

bool DescriptorSink::write(const char* bytes, std::size_t count) {
    if (!mayWriteBehind || (!thread_.joinable() && (++blocks_ <= kBlocksBeforeThread || !startThread(count)))) {
        return writeHere(bytes, count);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A block larger than the room waits until the thread has written the rest, and goes here.
    const bool fits = count <= room_;
    changed_.wait(lock, [this, fits] { return !hasHanded_ && (fits || !busy_); });
    // The first failed write ends the run: the blocks after it are not taken.
    if (failed_) return false;
    if (!fits) return writeHere(bytes, count);
    copyExactly(handed_.get(), bytes, count);
    handedSize_ = count;
    hasHanded_ = true;
    changed_.notify_all();
    return true;
}

void DescriptorSink::writeBlocks() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return hasHanded_ || done_; });
        if (!hasHanded_) return;
        std::swap(handed_, writing_);
        const std::size_t size = handedSize_;
        hasHanded_ = false;
        busy_ = true;
        const bool skip = failed_;
        changed_.notify_all();
        lock.unlock();
        const bool ok = !skip && writeAll(fd, writing_.get(), size);
        const int failedWith = ok || skip ? 0 : errno;
        lock.lock();
        if (error == 0) error = failedWith;
        busy_ = false;
        if (ok) written += static_cast<off_t>(size);
        failed_ = failed_ || !ok;
        changed_.notify_all();
    }
}

bool DescriptorSink::finish() {
    if (thread_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    return !failed_;
}

}  // namespace tolmex
