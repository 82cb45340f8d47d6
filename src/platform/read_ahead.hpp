#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "textio/byte_stream.hpp"
#include "textio/source_filter.hpp"

namespace tolmex {

// True where reading `file` never waits for another process: a regular file. Only such a source
// is read ahead, so that a run that ends early never waits on a pipe to end its threads.
bool readsWithoutWaiting(std::FILE* file);

// Tabs made spaces ahead of the conversion as the display would make them (where REFLOW, which
// looks at the tabs as read, is off), in a source that is not decoded.
struct TabExpansion {
    bool wanted = false;
    int tabStop = 0;
};

// The source seen through its filters. Where `allowed`, once `before` bytes have been read and
// the source is found to be decoded from UTF-8 with a character every few words, or to be taken
// as it is with tabs to expand in many lines, the rest is cut into pieces where nothing crosses
// a cut and threads filter them side by side, ahead of the run, which takes them in order.
// Elsewhere, and where no thread or memory for the pieces can be had, the run's own thread
// filters it as it stands.
class ReadAhead final : public ByteSource {
public:
    // Small sources, a sysop's usual bulletins, never pay for a thread.
    static constexpr std::size_t kBytesBeforeThreads = std::size_t{1} << 20;
    static constexpr std::size_t kPieceSize = 128 * 1024;
    ReadAhead(ByteSource& raw, const SourceFilters& filters, std::size_t filterPiece, bool allowed, TabExpansion tabs = {},
              std::size_t before = kBytesBeforeThreads, std::size_t pieceSize = kPieceSize);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override;
    // Ends the threads, if there are any: the raw source is the caller's alone again.
    void stop();
    // True once threads have taken over.
    bool readsAhead() const;
    // What the filters met in the bytes handed over; asked once stopped.
    FilterCounts counts() const;
    // True once the source has been found to be decoded from UTF-8.
    bool decodes() const { return first_.decodes(); }

private:
    // The raw source as the first filter reads it: whole, or up to the cut where the threads
    // take over.
    class LeadIn final : public ByteSource {
    public:
        explicit LeadIn(ReadAhead& owner) : owner_(owner) {}
        std::size_t read(char* destination, std::size_t capacity, bool& failed) override;

    private:
        ReadAhead& owner_;
        std::size_t passed_ = 0;
        bool settled_ = false;  // whether to cut has been decided
        bool cutting_ = false;  // to cut, at the next place where nothing crosses
        bool cut_ = false;
    };
    struct Pieces;
    // Starts the threads on the raw source from `carry` on; false where they cannot start.
    bool startPieces(const char* carry, std::size_t size);

    ByteSource& raw_;
    SourceFilters filters_;
    bool allowed_;
    TabExpansion tabs_;
    bool decodedPieces_ = false;  // the pieces are decoded; else their tabs expanded
    std::size_t before_;
    std::size_t pieceSize_;
    LeadIn leadIn_;
    FilteredSource first_;
    std::unique_ptr<Pieces> pieces_;
};

}  // namespace tolmex
