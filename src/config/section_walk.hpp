#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/label_map.hpp"
#include "config/function_ref.hpp"
#include "config/scan_error.hpp"
#include "config/scanner.hpp"
#include "config/section.hpp"
#include "config/tokens.hpp"
#include "textio/text_reader.hpp"

namespace tolmex {

// --all reads the config file a label at a time, so that only one section is ever in memory and
// the time grows with the file whatever its sections hold. Three reads make an index of the
// STARTs inside the block (counted, then indexed, then repeated labels told apart); then each
// label is found in turn from where the last one was, and its sections read from their STARTs.
// The reader handed to each step stands where that step starts.

// A START inside the block that names a label: the n-th such START of the file is its ordinal.
struct LabelStart {
    std::size_t ordinal = 0;
    ConfigPlace at;
};
struct SectionStart {
    std::string label;  // as written there
    LabelStart start;
};

// What the reads before the labels learnt of every START: whether it is its label's first, and
// how its section ends. About 4 bytes a START, whatever the sections hold.
class SectionIndex {
public:
    // The STARTs of the file, counted by countSectionStarts; more than memory holds is refused
    // as the failure to allocate that it is.
    void reserve(ConfigOffset starts);
    // The labels, each once whatever its letter case.
    std::size_t labels() const { return labels_; }
    bool first(std::size_t ordinal) const { return (flags_[ordinal] & kFirst) != 0; }
    // True when the section this START opens ends at its STOP, before any line that would stop
    // a scan there.
    bool stopped(std::size_t ordinal) const { return (flags_[ordinal] & kStopped) != 0; }
    // For a START whose section is not stopped so: the problem that ends its label's scan there.
    const ScanError& ending(std::size_t ordinal) const;
    // The STARTs of the label whose first START this is, in the file's order, when it has more
    // than one; null when it has one.
    const std::vector<LabelStart>* repeats(std::size_t ordinal) const;

private:
    friend bool indexSectionStarts(DosTextReader& config, SectionIndex& index);
    friend bool needsRepeatRead(const SectionIndex& index);
    friend bool findRepeatedLabels(DosTextReader& config, SectionIndex& index);
    // Notes the START `ordinal` in the table of labels met: its label's first, or a suspect
    // that the read for repeats tells apart.
    void noteStart(std::string_view label, std::size_t ordinal);

    // A line that stops a scan inside a section: it ends those opened before it and since the
    // last such line, that are not stopped by then.
    struct Ending {
        std::size_t startsBefore;
        ScanError error;
    };
    static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

    // The labels met, by a 16-bit mark of their hash at the hash's place (0 is free): a label
    // not found is new; one found may be, or share the mark of another, and is a suspect.
    std::vector<std::uint16_t> table_;
    static constexpr std::uint8_t kFirst = 1, kStopped = 2;
    std::vector<std::uint8_t> flags_;  // a START's
    LabelMap<std::size_t> suspects_;  // each one's list in repeats_ once the read for repeats made it
    std::vector<Ending> endings_;      // in the file's order
    std::vector<std::vector<LabelStart>> repeats_;  // by their first ordinal
    std::size_t labels_ = 0;
};

// The STARTs inside the block that name a label; nothing on a read error.
std::optional<ConfigOffset> countSectionStarts(DosTextReader& config);

// Reads the file for the index, `index` reserved for its STARTs; false on a read error.
bool indexSectionStarts(DosTextReader& config, SectionIndex& index);

// Whether some label may come again, so that findRepeatedLabels must read the file once more.
bool needsRepeatRead(const SectionIndex& index);
bool findRepeatedLabels(DosTextReader& config, SectionIndex& index);

// Where the walk over the labels stands.
struct LabelWalk {
    ConfigPlace at;
    std::size_t starts = 0;  // the STARTs inside the block before it
    bool inBlock = false;
};

enum class WalkStep { Found, End, Unreadable };

// From `walk`, the next START that is its label's first; `walk` then stands after it.
WalkStep nextLabel(DosTextReader& config, const SectionIndex& index, LabelWalk& walk, SectionStart& found);

// One label's scan, its sections read one at a time, as scanConfig would make it.
class LabelScan {
public:
    // The scan fills in `section`.
    LabelScan(std::string_view label, Section& section) : label_(label), section_(section) {}
    // Whether the section the START at `start` opens is still to be read: not inside one read
    // before, and the scan not stopped.
    bool wants(const ConfigPlace& start) const { return outcome_.succeeded() && start.read >= readUpTo_; }
    // Applies the section whose START the reader stands at, up to its STOP; false on a read error.
    bool readSection(DosTextReader& config, const ConfigPlace& start);
    // The scan ended by a problem the index knows.
    void stop(const ScanError& error) { outcome_.error = error; }
    // The outcome once every section is read.
    ScanOutcome finish();

private:
    std::string_view label_;
    ScanState state_;
    Section& section_;
    ScanOutcome outcome_;
    ConfigOffset readUpTo_ = 0;
};

// Runs a step on a reader standing where the step starts.
using ReaderStep = FunctionRef<bool(DosTextReader&)>;
// Is handed a label's scan: its label as first written, the outcome, the section.
using LabelTaken = FunctionRef<void(const std::string&, const ScanOutcome&, const Section&)>;

// The whole walk. `readAt(place, step)` runs `step(reader)` on a reader standing at `place` (the
// file's start for a place of no reads) and gives what it gives, false when it cannot;
// `take(label, outcome, section)` is handed each label's scan in turn, no reader standing then.
// The labels taken, or nothing on a read error.
std::optional<std::size_t> walkAllSections(FunctionRef<bool(const ConfigPlace&, ReaderStep)> readAt, LabelTaken take);

// The walk over a config file held in memory, through a reader's buffer of `bufferSize`.
std::optional<std::size_t> walkAllSectionsInMemory(std::string_view config, std::size_t bufferSize, LabelTaken take);

}  // namespace tolmex
