#include "platform/read_ahead.hpp"

#include "platform/posix_signals.hpp"
#include "textio/control_bytes.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace tolmex {

// A ring of parts: the thread reads into the ones the run has given back, the run takes them in
// turn; either waits only when there is nothing to read into, or nothing to take. Waking the
// run costs the thread a system call, so a run that waits is woken once half the ring is ready.
struct ReadAhead::Ahead {
    static constexpr std::size_t kParts = 4;
    static constexpr std::size_t kWakeAt = kParts / 2;
    static constexpr std::size_t kPartSize = 128 * 1024;
    struct Part {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        bool failed = false;  // the inner source failed after these bytes
        bool ended = false;   // or ended after them
    };

    explicit Ahead(ByteSource& source) : inner(source) {}
    void readParts();

    ByteSource& inner;
    Part parts[kParts];
    std::size_t taking = 0;  // the part the run takes from, once the thread has read it
    std::size_t taken = 0;   // of its bytes
    bool holding = false;    // the run has part `taking`
    std::thread thread;
    std::mutex mutex;  // guards what follows
    std::condition_variable changed;
    std::size_t full = 0;  // parts read and not yet given back, from `taking` on
    bool runWaits = false;
    bool threadWaits = false;
    bool stopping = false;
};

void ReadAhead::Ahead::readParts() {
    for (std::size_t next = 0;; next = (next + 1) % kParts) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            threadWaits = true;
            changed.wait(lock, [this] { return full < kParts || stopping; });
            threadWaits = false;
            if (stopping) return;
        }
        Part& part = parts[next];
        part.size = 0;
        while (part.size < kPartSize) {
            bool failed = false;
            const std::size_t got = inner.read(part.bytes.get() + part.size, kPartSize - part.size, failed);
            // The bytes of a failed read are not taken, as the reader would not take them.
            if (failed) {
                part.failed = true;
                break;
            }
            if (got == 0) {
                part.ended = true;
                break;
            }
            part.size += got;
        }
        const bool last = part.failed || part.ended;
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++full;
            wake = runWaits && (full >= kWakeAt || last);
        }
        // Woken with the lock free, the run need not wait for it again.
        if (wake) changed.notify_all();
        if (last) return;
    }
}

bool readsWithoutWaiting(std::FILE* file) {
    struct stat info {};
    return ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

ReadAhead::ReadAhead(ByteSource& inner, bool allowed, std::size_t before) : inner_(inner), before_(before), settled_(!allowed) {}

ReadAhead::~ReadAhead() { stop(); }

bool ReadAhead::readsAhead() const { return ahead_ != nullptr; }

// The thread takes no signal: each goes to the run's own thread, whose handlers decide.
bool ReadAhead::start() {
    std::unique_ptr<Ahead> ahead(new (std::nothrow) Ahead(inner_));
    if (!ahead) return false;
    for (Ahead::Part& part : ahead->parts) {
        part.bytes.reset(new (std::nothrow) char[Ahead::kPartSize]);
        if (!part.bytes) return false;
    }
    const SignalsHeld held;
    try {
        ahead->thread = std::thread(&Ahead::readParts, ahead.get());
    } catch (const std::system_error&) {
        return false;
    }
    ahead_ = std::move(ahead);
    return true;
}

std::size_t ReadAhead::read(char* destination, std::size_t capacity, bool& failed) {
    if (!settled_ && given_ >= before_) {
        settled_ = true;
        if (inner_.costlyReads()) start();
    }
    if (!ahead_) {
        const std::size_t got = inner_.read(destination, capacity, failed);
        given_ += got;
        return got;
    }
    Ahead& ahead = *ahead_;
    for (;;) {
        if (ahead.holding) {
            const Ahead::Part& part = ahead.parts[ahead.taking];
            if (ahead.taken < part.size) {
                const std::size_t count = std::min(capacity, part.size - ahead.taken);
                copyExactly(destination, part.bytes.get() + ahead.taken, count);
                ahead.taken += count;
                return count;
            }
            if (part.failed) {
                failed = true;
                return 0;
            }
            if (part.ended) return 0;
            // Taken whole: back to the thread.
            bool wake = false;
            {
                const std::lock_guard<std::mutex> lock(ahead.mutex);
                --ahead.full;
                wake = ahead.threadWaits;
            }
            if (wake) ahead.changed.notify_all();
            ahead.taking = (ahead.taking + 1) % Ahead::kParts;
            ahead.taken = 0;
            ahead.holding = false;
        }
        if (!ahead.thread.joinable()) return 0;  // stopped
        std::unique_lock<std::mutex> lock(ahead.mutex);
        ahead.runWaits = true;
        ahead.changed.wait(lock, [&ahead] { return ahead.full > 0; });
        ahead.runWaits = false;
        ahead.holding = true;
    }
}

void ReadAhead::stop() {
    if (!ahead_ || !ahead_->thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(ahead_->mutex);
        ahead_->stopping = true;
    }
    ahead_->changed.notify_all();
    ahead_->thread.join();
}

}  // namespace tolmex
