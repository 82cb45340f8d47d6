#include "fuzz_entries.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/scanner.hpp"
#include "config/section_walk.hpp"
#include "driver/conversion.hpp"
#include "textio/byte_stream.hpp"
#include "view/screen_decoder.hpp"

namespace tolmex::fuzz {

namespace {
// Small buffers put reads and writes across buffer boundaries often, with every line shaped the
// general way; the larger ones let most lines be copied the simple way, with refills and
// flushes among them. Both must give the same bytes.
constexpr std::size_t kReadBuffer = 61;
constexpr std::size_t kWriteBuffer = 97;
constexpr std::size_t kLargeReadBuffer = 700;
constexpr std::size_t kLargeWriteBuffer = 900;

bool scan(std::string_view config, Section& section) {
    MemorySource source(config);
    char buffer[kReadBuffer];
    DosTextReader reader(source, buffer, sizeof buffer);
    return scanConfig(reader, SectionQuery{kLabel, false}, section).succeeded();
}

std::string convert(std::string_view text, const Section& section, std::size_t readSize, std::size_t writeSize,
                    std::size_t spareRoom, WriteOptions options = {}) {
    const std::optional<Conversion> converted =
        convertInMemory(section, text, BufferSizes{readSize, writeSize, spareRoom}, options);
    if (!converted) std::abort();
    return converted->bytes;
}

// Hands out its bytes `chunk` at a time, so that the first filter reads more than once and the
// threads can take over.
class ChunkSource final : public ByteSource {
public:
    ChunkSource(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}
    std::size_t read(char* destination, std::size_t capacity, bool&) override {
        const std::size_t count = std::min({capacity, chunk_, bytes_.size()});
        if (count > 0) std::memcpy(destination, bytes_.data(), count);
        bytes_.remove_prefix(count);
        return count;
    }

private:
    std::string_view bytes_;
    std::size_t chunk_;
};

bool sameOutcome(const ScanOutcome& a, const ScanOutcome& b) {
    if (a.succeeded() || b.succeeded()) return a.succeeded() == b.succeeded();
    return a.error->problem == b.error->problem && a.error->word == b.error->word && a.error->line == b.error->line;
}

// The same files and the same display file of a small text.
bool sameSection(const Section& a, const Section& b) {
    const std::string_view text = "a\tline\n\n\nand a longer line that goes past the width of seventy-nine columns here\n";
    return a.sourcePath == b.sourcePath && a.targetPath == b.targetPath &&
           convert(text, a, kReadBuffer, kWriteBuffer, 0) == convert(text, b, kReadBuffer, kWriteBuffer, 0);
}

// Every 0A of the display file must be stored as 0D 0A.
void checkLineEnds(const std::string& bytes) {
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
        if (at == 0 || bytes[at - 1] != '\r') std::abort();
    }
}
}  // namespace

// The one-pass scan of every section (--check) and --all's walk a label at a time must give each
// what a scan for its label alone gives: the same problem, the same files and the same display
// file.
void fuzzConfigScanner(const std::uint8_t* data, std::size_t size) {
    const std::string_view config(reinterpret_cast<const char*>(data), size);
    Section section;
    scan(config, section);
    MemorySource source(config);
    char buffer[kReadBuffer];
    DosTextReader reader(source, buffer, sizeof buffer);
    const std::optional<ScannedSections> all = scanAllSections(reader);
    if (!all) std::abort();  // memory never fails to read
    std::size_t walked = 0;
    const std::optional<std::size_t> labels =
        walkAllSectionsInMemory(config, kReadBuffer, [&](const std::string& label, const ScanOutcome& outcome, const Section& own) {
            if (walked >= all->size()) std::abort();
            const ScannedSection& scanned = (*all)[walked++];
            if (label != scanned.label || !sameOutcome(outcome, scanned.outcome)) std::abort();
            if (outcome.succeeded() && !sameSection(own, scanned.section)) std::abort();
        });
    if (!labels || *labels != all->size() || walked != all->size()) std::abort();
    constexpr std::size_t kCompared = 8;
    for (std::size_t at = 0; at < all->size() && at < kCompared; ++at) {
        const ScannedSection& scanned = (*all)[at];
        MemorySource again(config);
        DosTextReader alone(again, buffer, sizeof buffer);
        Section own;
        const ScanOutcome outcome = scanConfig(alone, SectionQuery{scanned.label, false}, own);
        if (!sameOutcome(outcome, scanned.outcome)) std::abort();
        if (outcome.succeeded() && !sameSection(own, scanned.section)) std::abort();
    }
}

void fuzzConversion(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find(static_cast<char>(kSplit));
    Section section;
    if (!scan(input.substr(0, split), section)) return;
    const std::string_view text = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);
    const std::string small = convert(text, section, kReadBuffer, kWriteBuffer, 0, WriteOptions{false});
    checkLineEnds(small);
    if (convert(text, section, kLargeReadBuffer, kLargeWriteBuffer, kWriterSpareRoom) != small) std::abort();
}

// What a screen shows and reports, for comparing two decodings of one file. Built by appending
// (GCC 12 warns wrongly of a "+" chain of temporaries here).
std::string summaryOf(const view::Screen& screen) {
    std::string summary(reinterpret_cast<const char*>(screen.cells.data()), screen.cells.size() * sizeof(view::Cell));
    const auto number = [&summary](std::uint64_t value, char after) {
        summary += std::to_string(value);
        summary += after;
    };
    number(screen.lines, ' ');
    number(static_cast<std::uint64_t>(screen.promptRow + 1), ' ');
    number(static_cast<std::uint64_t>(screen.promptColumn + 1), '|');
    for (const view::Problem& problem : screen.problems) {
        number(problem.offset, ':');
        number(static_cast<std::uint64_t>(problem.kind), ':');
        number(static_cast<std::uint64_t>(problem.value), ':');
        number(static_cast<std::uint64_t>(problem.other), ':');
        summary += problem.name;
        summary += '|';
    }
    for (const view::HostAction& action : screen.actions) {
        number(static_cast<std::uint64_t>(action.kind), ':');
        summary += action.name;
        summary += '|';
    }
    return summary;
}

void fuzzViewer(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The decoder meets the bad input; what it hands over must hold together, and be the same
    // whether the file comes whole or in pieces. The renderings only ever see valid cells and
    // are tested on every glyph and attribute elsewhere.
    std::vector<std::string> whole;
    view::ScreenDecoder once([&whole](const view::Screen& screen) {
        whole.push_back(summaryOf(screen));
        return true;
    });
    once.feed(bytes);
    once.finish();
    std::uint64_t expected = 1;
    view::ScreenDecoder decoder([&expected, &whole](const view::Screen& screen) {
        if (screen.number != expected++ || screen.problems.size() > 41 || screen.actions.size() > 40) std::abort();
        if (expected - 2 >= whole.size() || summaryOf(screen) != whole[expected - 2]) std::abort();
        return true;
    });
    // Pieces of 1, 2, 3... bytes put every code across a piece boundary somewhere.
    std::size_t at = 0;
    for (std::size_t piece = 1; at < bytes.size(); ++piece) {
        decoder.feed(bytes.substr(at, piece));
        at += piece;
    }
    decoder.finish();
    if (decoder.stats().bytes != size || decoder.stats().screens != static_cast<std::uint64_t>(expected - 1)) std::abort();
    if (whole.size() != expected - 1 || once.stats().problems != decoder.stats().problems) std::abort();
}

}  // namespace tolmex::fuzz
