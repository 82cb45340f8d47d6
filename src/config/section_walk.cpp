#include "config/section_walk.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "textio/ascii.hpp"
#include "textio/byte_stream.hpp"

namespace tolmex {

namespace {
// Spreads a hash's bits, for a table place and a mark that do not go together.
std::uint32_t mixed(std::uint32_t hash) {
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    return hash ^ (hash >> 16);
}

// A START inside the block that names a label: its label, else empty. BEGIN and END are
// followed; `keyword` is the line's first word.
struct LineLook {
    std::string_view keyword;
    std::string_view label;  // of a START inside the block, or of a STOP
    bool blockLine = false;  // BEGIN or END
    bool start = false;      // a START inside the block with a label
};

LineLook lookAt(const ConfigLine& line, bool& inBlock) {
    LineLook look;
    TokenCursor cursor(line.text);
    look.keyword = cursor.nextToken();
    if (followBlock(look.keyword, cursor, inBlock)) {
        look.blockLine = true;
        return look;
    }
    const bool start = sameWord(look.keyword, "START");
    if (start && !inBlock) return look;
    if (start || sameWord(look.keyword, "STOP")) look.label = cursor.nextToken();
    look.start = start && !look.label.empty();
    return look;
}
}  // namespace

void SectionIndex::reserve(ConfigOffset starts) {
    ConfigOffset size = 16;
    while (size / 2 < starts && size <= static_cast<ConfigOffset>(-1) / 2) size *= 2;
    // More than memory can address is refused as memory that cannot be had.
    const bool fits = size / 2 >= starts && size <= table_.max_size();
    table_.assign(fits ? static_cast<std::size_t>(size) : static_cast<std::size_t>(-1), 0);
    flags_.assign(static_cast<std::size_t>(starts), 0);
}

void SectionIndex::noteStart(std::string_view label, std::size_t ordinal) {
    const std::uint32_t hash = labelHash(label);
    const std::uint32_t spread = mixed(hash);
    const std::uint16_t mark = static_cast<std::uint16_t>(mixed(hash ^ 0x9E3779B9u) | 1u);
    for (std::size_t at = spread & (table_.size() - 1);; at = (at + 1) & (table_.size() - 1)) {
        if (table_[at] == mark) {
            suspects_[label] = kNoGroup;
            return;
        }
        if (table_[at] == 0) {
            table_[at] = mark;
            flags_[ordinal] |= kFirst;
            ++labels_;
            return;
        }
    }
}

const ScanError& SectionIndex::ending(std::size_t ordinal) const {
    static const ScanError missingStop{ScanProblem::MissingStop, {}};
    const auto found = std::upper_bound(endings_.begin(), endings_.end(), ordinal,
                                        [](std::size_t o, const Ending& ending) { return o < ending.startsBefore; });
    return found == endings_.end() ? missingStop : found->error;
}

const std::vector<LabelStart>* SectionIndex::repeats(std::size_t ordinal) const {
    const auto found = std::lower_bound(repeats_.begin(), repeats_.end(), ordinal,
                                        [](const std::vector<LabelStart>& starts, std::size_t o) { return starts.front().ordinal < o; });
    return found == repeats_.end() || found->front().ordinal != ordinal ? nullptr : &*found;
}

std::optional<ConfigOffset> countSectionStarts(DosTextReader& config) {
    ConfigOffset starts = 0;
    bool inBlock = false;
    const bool read = forEachConfigLine(config, [&](const ConfigLine& line) {
        if (!isComment(line.text) && lookAt(line, inBlock).start) ++starts;
        return true;
    });
    if (!read) return std::nullopt;
    return starts;
}

// Every START is noted in the table. Which sections are open is followed by label: a STOP closes
// its own, and a line that would stop a scan inside a section (an unknown word, a bad value)
// ends every open one there, so no line is looked at more than once whatever stays open. Such a
// line ends just the sections opened since the last one, so it is kept with their count.
bool indexSectionStarts(DosTextReader& config, SectionIndex& index) {
    LabelMap<std::size_t> open;  // each open section's START
    bool inBlock = false;
    std::size_t ordinal = 0;
    Section scratch;
    ScanState inSomeSection;
    const bool read = forEachConfigLine(config, [&](const ConfigLine& line) {
        if (isComment(line.text)) return true;
        bool blockAfter = inBlock;
        const LineLook look = lookAt(line, blockAfter);
        if (look.start) {
            index.noteStart(look.label, ordinal);
            if (open.find(look.label) == nullptr) open[look.label] = ordinal;
            ++ordinal;
        } else if (!look.blockLine && !open.empty()) {
            if (sameWord(look.keyword, "STOP")) {
                if (const std::size_t* start = open.find(look.label)) {
                    index.flags_[*start] |= SectionIndex::kStopped;
                    open.erase(look.label);
                }
            } else {
                // A label no line can name: the line is seen as by a section it does not close.
                inSomeSection.inSection = true;
                bool blockCopy = inBlock;
                ScanOutcome outcome = applyConfigLine(line, SectionQuery{"\n", false}, blockCopy, inSomeSection, scratch);
                if (!outcome.succeeded()) {
                    index.endings_.push_back(SectionIndex::Ending{ordinal, std::move(*outcome.error)});
                    open.clear();
                }
            }
        }
        inBlock = blockAfter;
        return true;
    });
    return read;
}

bool needsRepeatRead(const SectionIndex& index) { return !index.suspects_.empty(); }

// The STARTs of the labels that may have come again, by their exact labels: a label met at one
// START only was new after all; one met at more gets their list.
bool findRepeatedLabels(DosTextReader& config, SectionIndex& index) {
    std::vector<std::vector<LabelStart>>& repeats = index.repeats_;
    bool inBlock = false;
    std::size_t ordinal = 0;
    const bool read = forEachConfigLine(config, [&](const ConfigLine& line) {
        if (isComment(line.text)) return true;
        const LineLook look = lookAt(line, inBlock);
        if (!look.start) return true;
        if (std::size_t* group = index.suspects_.find(look.label)) {
            if (*group == SectionIndex::kNoGroup) {
                *group = repeats.size();
                repeats.emplace_back();
            }
            repeats[*group].push_back(LabelStart{ordinal, line.at});
        }
        ++ordinal;
        return true;
    });
    if (!read) return false;
    // Made in the order of their first STARTs, as repeats() looks them up.
    for (const std::vector<LabelStart>& starts : repeats) {
        if (!index.first(starts.front().ordinal)) {
            index.flags_[starts.front().ordinal] |= SectionIndex::kFirst;
            ++index.labels_;
        }
    }
    std::erase_if(repeats, [](const std::vector<LabelStart>& starts) { return starts.size() == 1; });
    index.suspects_.clear();
    return true;
}

WalkStep nextLabel(DosTextReader& config, const SectionIndex& index, LabelWalk& walk, SectionStart& found) {
    bool met = false;
    const bool read = forEachConfigLine(
        config,
        [&](const ConfigLine& line) {
            walk.at = line.next;
            if (isComment(line.text)) return true;
            const LineLook look = lookAt(line, walk.inBlock);
            if (!look.start) return true;
            const std::size_t ordinal = walk.starts++;
            if (!index.first(ordinal)) return true;
            found = SectionStart{std::string(look.label), LabelStart{ordinal, line.at}};
            met = true;
            return false;
        },
        walk.at);
    if (!read) return WalkStep::Unreadable;
    return met ? WalkStep::Found : WalkStep::End;
}

bool LabelScan::readSection(DosTextReader& config, const ConfigPlace& start) {
    bool inBlock = true;  // a START counts only there
    const bool read = forEachConfigLine(
        config,
        [&](const ConfigLine& line) {
            readUpTo_ = line.next.read;
            if (isComment(line.text)) return true;
            outcome_ = applyConfigLine(line, SectionQuery{label_, false}, inBlock, state_, section_);
            return outcome_.succeeded() && state_.inSection;
        },
        start);
    return read;
}

ScanOutcome LabelScan::finish() {
    if (outcome_.succeeded()) outcome_ = finishScan(state_, SectionQuery{label_, false}, section_);
    return outcome_;
}

std::optional<std::size_t> walkAllSections(FunctionRef<bool(const ConfigPlace&, ReaderStep)> readAt, LabelTaken take) {
    SectionIndex index;
    std::optional<ConfigOffset> starts;
    if (!readAt(ConfigPlace{}, [&](DosTextReader& reader) { return (starts = countSectionStarts(reader)).has_value(); })) {
        return std::nullopt;
    }
    index.reserve(*starts);
    if (!readAt(ConfigPlace{}, [&](DosTextReader& reader) { return indexSectionStarts(reader, index); })) return std::nullopt;
    if (needsRepeatRead(index) && !readAt(ConfigPlace{}, [&](DosTextReader& reader) { return findRepeatedLabels(reader, index); })) {
        return std::nullopt;
    }
    LabelWalk walk;
    for (;;) {
        SectionStart start;
        WalkStep step = WalkStep::Unreadable;
        readAt(walk.at, [&](DosTextReader& reader) {
            step = nextLabel(reader, index, walk, start);
            return true;
        });
        if (step == WalkStep::End) return index.labels();
        if (step == WalkStep::Unreadable) return std::nullopt;
        Section section;
        LabelScan scan(start.label, section);
        const std::vector<LabelStart>* const repeats = index.repeats(start.start.ordinal);
        const std::span<const LabelStart> sections =
            repeats != nullptr ? std::span<const LabelStart>(*repeats) : std::span(&start.start, 1);
        for (const LabelStart& each : sections) {
            if (!scan.wants(each.at)) continue;
            if (!index.stopped(each.ordinal)) {
                scan.stop(index.ending(each.ordinal));
                break;
            }
            if (!readAt(each.at, [&](DosTextReader& reader) { return scan.readSection(reader, each.at); })) return std::nullopt;
        }
        take(start.label, scan.finish(), section);
    }
}

std::optional<std::size_t> walkAllSectionsInMemory(std::string_view config, std::size_t bufferSize, LabelTaken take) {
    std::vector<char> buffer(bufferSize);
    return walkAllSections(
        [&](const ConfigPlace& place, ReaderStep step) {
            if (place.offset > config.size()) return false;
            MemorySource source(config.substr(static_cast<std::size_t>(place.offset)));
            DosTextReader reader(source, buffer.data(), buffer.size());
            return step(reader);
        },
        take);
}

}  // namespace tolmex
