#include "platform/read_ahead.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tolmex {
namespace {

constexpr std::size_t kNever = ~std::size_t{0};
const SourceFilters kUtf8{Charset::Utf8, false};
const SourceFilters kUtf8NoCodes{Charset::Utf8, true};
const SourceFilters kDefault{};

// Gives its bytes in reads of changing sizes, and may fail at a given byte (giving bytes that
// must not be taken with the failure) or never end.
class ChangingSource final : public ByteSource {
public:
    explicit ChangingSource(std::string bytes, std::size_t failAt = kNever, bool endless = false)
        : bytes_(std::move(bytes)), failAt_(failAt), endless_(endless) {}
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override {
        std::size_t count = std::min<std::size_t>(capacity, 1 + (at_ * 7919) % 70000);
        if (at_ >= failAt_) {
            std::fill_n(destination, count, '!');
            failed = true;
            return count;
        }
        if (endless_) {
            for (std::size_t i = 0; i < count; ++i) destination[i] = (at_ + i) % 3 == 2 ? 'e' : "\xC3\xA9"[(at_ + i) % 3];
            at_ += count;
            return count;
        }
        count = std::min({count, bytes_.size() - at_, failAt_ - at_});
        std::copy_n(bytes_.data() + at_, count, destination);
        at_ += count;
        return count;
    }

private:
    std::string bytes_;
    std::size_t failAt_;
    bool endless_;
    std::size_t at_ = 0;
};

struct Drained {
    std::string bytes;
    FilterCounts counts;
    bool failed = false;
};

// Reads to the end as the text reader does: a failed read's bytes are not taken.
Drained drain(ByteSource& source, std::size_t capacity) {
    Drained drained;
    std::vector<char> buffer(capacity);
    for (;;) {
        const std::size_t got = source.read(buffer.data(), buffer.size(), drained.failed);
        if (drained.failed || got == 0) return drained;
        drained.bytes.append(buffer.data(), got);
    }
}

Drained drainAhead(ReadAhead& ahead, std::size_t capacity) {
    Drained drained = drain(ahead, capacity);
    ahead.stop();
    drained.counts = ahead.counts();
    return drained;
}

// What one filter on the run's own thread gives.
Drained filteredAlone(const std::string& text, const SourceFilters& filters, std::size_t failAt = kNever) {
    ChangingSource source(text, failAt);
    FilteredSource filtered(source, filters);
    Drained drained = drain(filtered, 24576);
    drained.counts = filtered.counts();
    return drained;
}

// Accented prose with what ties characters together (marks, joiners, flags), what the decoder
// keeps as it is (bad and cut-short bytes), codes NOCODES removes, and stretches without ASCII.
std::string accented(std::size_t size) {
    static const char* const kWords[] = {
        "caf\xC3\xA9 ", "r\xC3\xA9seau ", "e\xCC\x81t\xC3\xA9 ", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB ",
        "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 ", "\xC3 bad ", "\xE2\x80 cut ", "\x01\x7F" "codes ", "\t\n",
        "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xE2\x80\x94", "?\xE2\x80\x8D\xF0\x9F\x98\x80", "\xCC\x81",
        "a\xEF\xB8\x8F ", "\xEF\xBB\xBF", "\r\n", "\xE4\xB8\xAD\xE6\x96\x87",
    };
    std::string text;
    std::uint32_t state = 12345;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += kWords[(state >> 16) % std::size(kWords)];
    }
    return text;
}

// Whatever the sizes of the source's reads, of the reader's and of the pieces, and however much
// was read before the threads began, the reader gets what one filter would give, and the same
// counts: to the end, to a 1A, through codes removed.
TEST(ReadAhead, GivesWhatOneFilterGives) {
    const std::string text = accented(600000);
    const std::string ended = text.substr(0, 450001) + "\x1A" + text.substr(450001);
    struct Case {
        const std::string* text;
        SourceFilters filters;
        std::size_t before;
        std::size_t pieceSize;
        std::size_t capacity;
    };
    const Case cases[] = {
        {&text, kUtf8, 0, 64, 1},           {&text, kUtf8, 0, 1000, 24576},      {&text, kUtf8NoCodes, 100000, 4096, 4096},
        {&text, kUtf8, 100000, 128 * 1024, 300000}, {&ended, kUtf8, 0, 5000, 24576}, {&ended, kUtf8NoCodes, 400000, 4096, 24576},
        {&ended, kUtf8NoCodes, 0, 128 * 1024, 4096},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.text->size()) + ", " + std::to_string(c.before) + ", " +
                                  std::to_string(c.pieceSize) + ", " + std::to_string(c.capacity);
        const Drained expected = filteredAlone(*c.text, c.filters);
        ChangingSource source(*c.text);
        ReadAhead ahead(source, c.filters, FilteredSource::kPiece, true, {}, c.before, c.pieceSize);
        const Drained drained = drainAhead(ahead, c.capacity);
        EXPECT_TRUE(ahead.readsAhead()) << label;
        EXPECT_FALSE(drained.failed) << label;
        EXPECT_EQ(drained.bytes.size(), expected.bytes.size()) << label;
        EXPECT_TRUE(drained.bytes == expected.bytes) << label;
        EXPECT_EQ(drained.counts.charset.notInPcSet, expected.counts.charset.notInPcSet) << label;
        EXPECT_EQ(drained.counts.charset.notUtf8, expected.counts.charset.notUtf8) << label;
        EXPECT_EQ(drained.counts.codesRemoved, expected.counts.codesRemoved) << label;
    }
}

// Only text decoded from UTF-8 with a character every few words, or taken as it is with tabs
// to make spaces in many lines, is worth the threads, and only where they are allowed; every
// other source is filtered by the run, with the same result.
TEST(ReadAhead, OnlyCostlyDecodingOrManyTabsAreReadAhead) {
    std::string ascii, sparse, table;
    while (ascii.size() < 300000) {
        ascii += "the board reorganised its areas\n";
        sparse += std::string(200, 'a') + "\xC3\xA9\n";
        table += "file areas\tmessages\tcallers\n";
    }
    const std::string text = accented(300000);
    const TabExpansion tabs{true, 8};
    struct Case {
        const char* name;
        SourceFilters filters;
        std::string text;
        bool allowed;
        TabExpansion tabs;
        bool readsAhead;
    };
    const Case cases[] = {
        {"accented, CHARSET UTF-8", kUtf8, text, true, {}, true},
        {"accented after the mark", kDefault, "\xEF\xBB\xBF" + text, true, {}, true},
        {"not allowed", kUtf8, text, false, tabs, false},
        {"ASCII, CHARSET UTF-8", kUtf8, ascii, true, tabs, false},
        {"a character in 200 bytes", kUtf8, sparse, true, {}, false},
        {"accented without CHARSET", kDefault, text, true, {}, false},
        {"accented, CHARSET CP437 and NOCODES", SourceFilters{Charset::Cp437, true}, text, true, {}, false},
        {"a table", kDefault, table, true, tabs, true},
        {"a table, NOCODES", SourceFilters{Charset::Cp437, true}, table, true, tabs, true},
        {"a table, tabs kept", kDefault, table, true, {}, false},
        {"prose without tabs", kDefault, ascii, true, tabs, false},
        {"a table under CHARSET UTF-8: decoded, not expanded", kUtf8, table, true, tabs, false},
    };
    for (const Case& c : cases) {
        const Drained expected = filteredAlone(c.text, c.filters);
        ChangingSource source(c.text);
        ReadAhead ahead(source, c.filters, FilteredSource::kPiece, c.allowed, c.tabs, 100000);
        const Drained drained = drainAhead(ahead, 24576);
        EXPECT_EQ(ahead.readsAhead(), c.readsAhead) << c.name;
        EXPECT_EQ(ahead.decodes(), c.filters.charset == Charset::Utf8 || c.text[0] == '\xEF') << c.name;
        if (c.tabs.wanted && c.readsAhead) {
            // The same text, its table's lines past the lead-in with their tabs made spaces.
            EXPECT_LT(drained.bytes.size(), expected.bytes.size() + c.text.size());
            EXPECT_GT(drained.bytes.size(), expected.bytes.size()) << c.name;
            EXPECT_EQ(drained.bytes.find('\t', 200000), std::string::npos) << c.name;
            continue;
        }
        EXPECT_TRUE(drained.bytes == expected.bytes) << c.name;
        EXPECT_EQ(drained.counts.charset.notInPcSet, expected.counts.charset.notInPcSet) << c.name;
    }
}

// Where a whole piece holds no ASCII byte to cut before, the run filters the rest of the source
// itself, from the last cut on.
TEST(ReadAhead, WithoutACleanCutTheRunFiltersTheRest) {
    std::string text = accented(200000);
    for (const std::size_t at : {std::size_t{150000}, std::size_t{199000}}) {
        std::string stretch;
        while (stretch.size() < 3000) stretch += "\xC3\xA9\xE2\x80\x94\xCC\x81";
        text.insert(at, stretch);
    }
    const Drained expected = filteredAlone(text, kUtf8);
    ChangingSource source(text);
    ReadAhead ahead(source, kUtf8, FilteredSource::kPiece, true, {}, 0, 1024);
    const Drained drained = drainAhead(ahead, 4096);
    EXPECT_TRUE(ahead.readsAhead());
    EXPECT_TRUE(drained.bytes == expected.bytes);
    EXPECT_EQ(drained.counts.charset.notInPcSet, expected.counts.charset.notInPcSet);
    EXPECT_EQ(drained.counts.charset.notUtf8, expected.counts.charset.notUtf8);
}

// A failed read is reported, wherever it falls, after nothing but what one filter gives first.
TEST(ReadAhead, AFailedReadIsReported) {
    const std::string text = accented(1 << 20);
    const Drained whole = filteredAlone(text, kUtf8);
    for (const std::size_t failAt : {std::size_t{0}, std::size_t{5}, std::size_t{128 * 1024}, std::size_t{700001}}) {
        ChangingSource source(text, failAt);
        ReadAhead ahead(source, kUtf8, FilteredSource::kPiece, true, {}, 0, 64 * 1024);
        const Drained drained = drainAhead(ahead, 24576);
        EXPECT_TRUE(drained.failed) << failAt;
        EXPECT_TRUE(whole.bytes.compare(0, drained.bytes.size(), drained.bytes) == 0) << failAt;
        EXPECT_TRUE(filteredAlone(text, kUtf8, failAt).failed) << failAt;
    }
}

// A run that stops reading early ends the threads, which may be waiting for room or reading.
TEST(ReadAhead, StopsBeforeTheEnd) {
    for (const std::size_t taken : {std::size_t{1}, std::size_t{10}, std::size_t{5} << 20}) {
        ChangingSource source("", kNever, true);
        ReadAhead ahead(source, kUtf8, FilteredSource::kPiece, true, {}, 0);
        std::vector<char> buffer(4096);
        bool failed = false;
        while (!ahead.readsAhead() && ahead.read(buffer.data(), buffer.size(), failed) > 0) {
        }
        ASSERT_TRUE(ahead.readsAhead());
        for (std::size_t got = 0; got < taken;) got += ahead.read(buffer.data(), buffer.size(), failed);
        ahead.stop();
        EXPECT_FALSE(failed);
    }
}

}  // namespace
}  // namespace tolmex
