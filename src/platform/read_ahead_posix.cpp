#include "platform/read_ahead.hpp"

#include "platform/posix_signals.hpp"
#include "textio/control_bytes.hpp"
#include "textio/tab_lines.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

namespace tolmex {

namespace {
// Bytes in hand, then the rest of a source.
class Joined final : public ByteSource {
public:
    Joined(std::string_view first, ByteSource& then) : first_(first), then_(then) {}
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override {
        if (first_.empty()) return then_.read(destination, capacity, failed);
        const std::size_t count = std::min(capacity, first_.size());
        std::memcpy(destination, first_.data(), count);
        first_.remove_prefix(count);
        return count;
    }

private:
    std::string_view first_;
    ByteSource& then_;
};
}  // namespace

// The pieces in a ring of slots: a thread claims the next piece, reads its raw bytes up to the
// last place where nothing crosses (a clean cut where they are decoded, else a line's end; what
// follows is carried to the next piece), lets the next thread read on and filters the piece
// into its slot; the run takes the slots in order and gives each back.
struct ReadAhead::Pieces {
    // Three threads keep ahead of the run on a busy machine, where two at times fall behind;
    // six slots let them run on while one is held up.
    static constexpr std::size_t kSlots = 6;
    static constexpr std::size_t kThreads = 3;
    enum class State { Free, Claimed, Ready };
    struct Slot {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        FilterCounts counts;
        State state = State::Free;
        bool failed = false;  // the raw source failed in this piece: none of it is given
        bool last = false;    // nothing follows: the source ended, or its 1A is here
        bool rest = false;    // no cut in a whole piece: its raw bytes, for the run to filter with the rest
    };

    Pieces(ByteSource& source, bool decoding, bool removing, int stop, std::size_t size)
        : raw(source), decoded(decoding), removeCodes(removing), tabStop(stop), pieceSize(size) {}
    bool allocate();
    void filterPieces(char* in);
    std::size_t take(char* destination, std::size_t capacity, bool& failed);

    ByteSource& raw;
    const bool decoded;  // else taken as it is, its tabs expanded
    const bool removeCodes;
    const int tabStop;
    const std::size_t pieceSize;
    Slot slots[kSlots];
    std::unique_ptr<char[]> in[kThreads];
    std::thread threads[kThreads];
    std::mutex readTurn;  // held while a thread claims the next piece and reads it; guards the carry
    std::unique_ptr<char[]> carry;
    std::size_t carried = 0;
    std::mutex mutex;  // guards what follows and the slots' states
    std::condition_variable changed;
    std::size_t next = 0;       // the next piece to claim
    bool finished = false;      // no piece follows the last one claimed
    bool stopping = false;
    bool runWaits = false;
    std::size_t threadsWaiting = 0;
    // The run's own.
    bool firstTaken = false;  // the first filter has handed over all it had
    std::size_t taking = 0;
    std::size_t taken = 0;
    bool holding = false;
    FilterCounts counts;
    std::optional<Joined> restSource;
    std::optional<FilteredSource> rest;
};

bool ReadAhead::Pieces::allocate() {
    for (Slot& slot : slots) {
        slot.bytes.reset(new (std::nothrow) char[filteredRoom(pieceSize)]);
        if (!slot.bytes) return false;
    }
    for (std::unique_ptr<char[]>& bytes : in) {
        bytes.reset(new (std::nothrow) char[pieceSize]);
        if (!bytes) return false;
    }
    carry.reset(new (std::nothrow) char[pieceSize]);
    return carry != nullptr;
}

void ReadAhead::Pieces::filterPieces(char* bytes) {
    for (;;) {
        std::unique_lock<std::mutex> turn(readTurn);
        Slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++threadsWaiting;
            changed.wait(lock, [this] { return stopping || finished || slots[next % kSlots].state == State::Free; });
            --threadsWaiting;
            if (stopping || finished) return;
            slot = &slots[next++ % kSlots];
            slot->state = State::Claimed;
        }
        std::memcpy(bytes, carry.get(), carried);
        std::size_t size = carried;
        bool failed = false;
        bool ended = false;
        while (size < pieceSize) {
            const std::size_t got = raw.read(bytes + size, pieceSize - size, failed);
            // The bytes of a failed read are not taken, as the reader would not take them.
            if (failed) break;
            if (got == 0) {
                ended = true;
                break;
            }
            size += got;
        }
        const std::size_t cut = failed || ended ? size : decoded ? lastCleanCut(bytes, size) : lastLineCut(bytes, size);
        slot->rest = cut == 0 && !failed && !ended;
        carried = slot->rest ? 0 : size - cut;
        std::memcpy(carry.get(), bytes + cut, carried);
        if (failed || ended || slot->rest) {
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        turn.unlock();

        slot->failed = failed;
        slot->counts = FilterCounts{};
        slot->last = false;
        slot->size = 0;
        if (slot->rest) {
            std::memcpy(slot->bytes.get(), bytes, size);
            slot->size = size;
        } else if (!failed && decoded) {
            const FilteredPiece piece = filterPiece(bytes, cut, slot->bytes.get(), removeCodes, slot->counts);
            slot->size = piece.produced;
            slot->last = ended || piece.endOfData;
        } else if (!failed) {
            // Codes go first: the tabs' columns are those of the text the reader gets.
            bool endOfData = false;
            const std::size_t kept = removeCodes ? tolmex::removeCodes(bytes, cut, endOfData, slot->counts.codesRemoved) : cut;
            slot->size = expandTabLines(bytes, kept, slot->bytes.get(), filteredRoom(pieceSize), tabStop);
            slot->last = ended || endOfData;
        }
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            slot->state = State::Ready;
            // Past a 1A nothing more is read.
            if (slot->last) finished = true;
            wake = runWaits;
        }
        // Woken with the lock free, the run need not wait for it again.
        if (wake) changed.notify_all();
    }
}

std::size_t ReadAhead::Pieces::take(char* destination, std::size_t capacity, bool& failed) {
    for (;;) {
        if (rest) return rest->read(destination, capacity, failed);
        if (holding) {
            const Slot& slot = slots[taking];
            if (taken < slot.size) {
                const std::size_t count = std::min(capacity, slot.size - taken);
                copyExactly(destination, slot.bytes.get() + taken, count);
                taken += count;
                return count;
            }
            if (slot.failed) {
                failed = true;
                return 0;
            }
            if (slot.last) return 0;
            bool wake = false;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                slots[taking].state = State::Free;
                wake = threadsWaiting > 0;
            }
            if (wake) changed.notify_all();
            taking = (taking + 1) % kSlots;
            taken = 0;
            holding = false;
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (stopping) return 0;
            runWaits = true;
            changed.wait(lock, [this] { return slots[taking].state == State::Ready; });
            runWaits = false;
        }
        holding = true;
        const Slot& slot = slots[taking];
        counts += slot.counts;
        // The threads read no more: the run filters the rest itself, from this clean cut on.
        if (slot.rest) {
            restSource.emplace(std::string_view(slot.bytes.get(), slot.size), raw);
            rest.emplace(*restSource, SourceFilters{decoded ? Charset::Utf8 : Charset::Cp437, removeCodes});
        }
    }
}

bool readsWithoutWaiting(std::FILE* file) {
    struct stat info {};
    return ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

ReadAhead::ReadAhead(ByteSource& raw, const SourceFilters& filters, std::size_t filterPiece, bool allowed, TabExpansion tabs,
                     std::size_t before, std::size_t pieceSize)
    : raw_(raw), filters_(filters), allowed_(allowed), tabs_(tabs), before_(before), pieceSize_(std::max<std::size_t>(pieceSize, 64)),
      leadIn_(*this), first_(leadIn_, filters, filterPiece) {}

ReadAhead::~ReadAhead() { stop(); }

bool ReadAhead::readsAhead() const { return pieces_ != nullptr; }

FilterCounts ReadAhead::counts() const {
    FilterCounts counts = first_.counts();
    if (pieces_) counts += pieces_->counts;
    if (pieces_ && pieces_->rest) counts += pieces_->rest->counts();
    return counts;
}

std::size_t ReadAhead::LeadIn::read(char* destination, std::size_t capacity, bool& failed) {
    if (cut_) return 0;
    const std::size_t got = owner_.raw_.read(destination, capacity, failed);
    if (failed || got == 0) return got;
    passed_ += got;
    if (!settled_ && passed_ >= owner_.before_ && owner_.first_.decided()) {
        settled_ = true;
        owner_.decodedPieces_ = owner_.first_.decodes();
        cutting_ = owner_.allowed_ && (owner_.decodedPieces_ ? costlyToDecode(destination, got)
                                                             : owner_.tabs_.wanted && tabsWorthExpanding(destination, got));
    }
    if (!cutting_) return got;
    // What follows the cut must fit a piece; else the next read is cut.
    const std::size_t cut = owner_.decodedPieces_ ? lastCleanCut(destination, got) : lastLineCut(destination, got);
    if (cut == 0 || got - cut >= owner_.pieceSize_) return got;
    cutting_ = false;
    if (!owner_.startPieces(destination + cut, got - cut)) return got;
    cut_ = true;
    return cut;
}

// The threads take no signal: each goes to the run's own thread, whose handlers decide.
bool ReadAhead::startPieces(const char* carry, std::size_t size) {
    std::unique_ptr<Pieces> pieces(new (std::nothrow) Pieces(raw_, decodedPieces_, filters_.removeCodes, tabs_.tabStop, pieceSize_));
    if (!pieces || !pieces->allocate()) return false;
    std::memcpy(pieces->carry.get(), carry, size);
    pieces->carried = size;
    const SignalsHeld held;
    std::size_t started = 0;
    for (std::size_t i = 0; i < Pieces::kThreads; ++i) {
        try {
            pieces->threads[i] = std::thread(&Pieces::filterPieces, pieces.get(), pieces->in[i].get());
            ++started;
        } catch (const std::system_error&) {
            break;  // fewer threads do, a little slower
        }
    }
    if (started == 0) return false;
    pieces_ = std::move(pieces);
    return true;
}

std::size_t ReadAhead::read(char* destination, std::size_t capacity, bool& failed) {
    if (!pieces_ || !pieces_->firstTaken) {
        const std::size_t got = first_.read(destination, capacity, failed);
        if (got > 0 || failed || !pieces_ || first_.endOfData()) return got;
        pieces_->firstTaken = true;
    }
    return pieces_->take(destination, capacity, failed);
}

void ReadAhead::stop() {
    if (!pieces_) return;
    {
        const std::lock_guard<std::mutex> lock(pieces_->mutex);
        pieces_->stopping = true;
    }
    pieces_->changed.notify_all();
    for (std::thread& thread : pieces_->threads) {
        if (thread.joinable()) thread.join();
    }
}

}  // namespace tolmex
