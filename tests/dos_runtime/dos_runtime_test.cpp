// The plain pieces of TOLMEX.EXE's runtime, run here on the host.
#include "dos_runtime/dos_runtime_core.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace tolmex::dos {
namespace {

// The first 121 rounds pair each of the 11 fixed values with each other and itself: i % 11 picks
// the dividend and i / 11 the divisor, so i = 13 divides 2 by 1. The later rounds shift random
// values right by 0 to 63 bits, so that short and long numbers both occur.
TEST(DosRuntime, Divide64MatchesTheCompilersDivision) {
    std::mt19937_64 random(7);
    const std::uint64_t fixed[] = {0, 1, 2, 3, 10, 255, 65535, 65536, 0xFFFFFFFFull, 0x100000000ull, ~0ull};
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t a = i < 121 ? fixed[i % 11] : random() >> (random() % 64);
        std::uint64_t b = i < 121 ? fixed[i / 11] : random() >> (random() % 64);
        // Zero comes from the fixed list and can come from a shift; the built-in division used for
        // comparison is undefined for it.
        if (b == 0) b = 1;
        std::uint64_t rest = 0;
        ASSERT_EQ(divide64(a, b, &rest), a / b) << a << " / " << b;
        ASSERT_EQ(rest, a % b) << a << " % " << b;
    }
}

TEST(DosRuntime, CommandTailSplitsAtSpacesAndTabs) {
    struct Case {
        std::string tail;
        std::vector<std::string> words;
    };
    // The tail ends at its carriage return or at its length, whichever comes first: "y" after the
    // return is ignored, and a tail without one still yields its word.
    const Case cases[] = {
        {"", {}},
        {"\r", {}},
        {" NEWS.TXT NEWS.BBS weekly\r", {"NEWS.TXT", "NEWS.BBS", "weekly"}},
        {"\t a\t\tb  c \r", {"a", "b", "c"}},
        {" C:\\BBS\\TOLMEX.CFG", {"C:\\BBS\\TOLMEX.CFG"}},
        {" x\ry", {"x"}},
    };
    for (const Case& c : cases) {
        // The splitter takes a writable buffer, so it gets a copy, which also leaves c.tail intact
        // for the failure message.
        std::string tail = c.tail;
        char* words[8] = {};
        const int count = splitCommandTail(tail.data(), tail.size(), words, 8);
        std::vector<std::string> found(words, words + count);
        EXPECT_EQ(found, c.words) << c.tail;
    }
}

// With too little memory for a run the start-up appends its message to the log the command
// line names, found as the program finds it.
TEST(DosRuntime, TheLogIsTheWordAfterALeadingLog) {
    struct Case {
        std::string tail;
        const char* log;  // null for none
    };
    // The option counts only as the first word or right after a single -q or --quiet. A second -q
    // or a word such as "weekly" in front hides it, and without a following word there is no name.
    const Case cases[] = {
        {" --log C:\\BBS\\NIGHTLY.LOG --all C:\\BBS\\TOLMEX.CFG\r", "C:\\BBS\\NIGHTLY.LOG"},
        {" -q --log N.LOG --all\r", "N.LOG"},
        {" --quiet --log N.LOG\r", "N.LOG"},
        {" --log N.LOG -q weekly\r", "N.LOG"},
        {" weekly --log N.LOG\r", nullptr},
        {" -q -q --log N.LOG\r", nullptr},
        {" --log\r", nullptr},
        {" -q\r", nullptr},
        {"\r", nullptr},
    };
    for (const Case& c : cases) {
        std::string tail = c.tail;
        char* words[4];
        const char* log = dos::logNamedBy(words, dos::splitCommandTail(tail.data(), tail.size(), words, 4));
        // Null is turned into a marker text first, since building a std::string from a null
        // pointer is undefined.
        EXPECT_EQ(log == nullptr ? std::string("<none>") : std::string(log), c.log == nullptr ? "<none>" : c.log) << c.tail;
    }
}

TEST(DosRuntime, VariablesAreFoundByTheirExactName) {
    // The explicit length keeps the embedded NULs, where a plain literal would stop after PATH.
    // The entries take 12 + 25 + 9 + 13 bytes and the closing NUL makes 60.
    const std::string block("PATH=C:\\DOS\0TOLMEX=C:\\BBS\\TOLMEX.CFG\0MOLTAVE=\0tolmex=lower\0\0", 60);
    EXPECT_STREQ(findVariable(block.data(), block.size(), "TOLMEX"), "C:\\BBS\\TOLMEX.CFG");
    // A variable set to nothing gives an empty string, unlike a missing one, which gives null.
    EXPECT_STREQ(findVariable(block.data(), block.size(), "MOLTAVE"), "");
    EXPECT_STREQ(findVariable(block.data(), block.size(), "tolmex"), "lower");
    EXPECT_EQ(findVariable(block.data(), block.size(), "TOLME"), nullptr);
    EXPECT_EQ(findVariable(block.data(), block.size(), "COMSPEC"), nullptr);
}

// Pieces handed out never overlap and keep their bytes; freed room comes back.
TEST(DosRuntime, HeapPiecesStayApartAndRoomComesBack) {
    std::vector<unsigned char> memory(16384);
    Heap heap(memory.data(), memory.size());
    std::mt19937 random(3);
    // Maps each live piece's start to its size and fill byte, ordered by address so that
    // neighbours are easy to find.
    std::map<unsigned char*, std::pair<std::size_t, unsigned char>> live;
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            const std::size_t size = random() % 2 == 0 ? random() % 64 : random() % 3000;
            auto* piece = static_cast<unsigned char*>(heap.allocate(size));
            // A full heap is expected along the way, as two of three steps on average allocate;
            // the round is skipped.
            if (piece == nullptr) continue;
            ASSERT_GE(piece, memory.data());
            ASSERT_LE(piece + size, memory.data() + memory.size());
            // Live pieces are already known to be apart, so checking the nearest one on each side
            // is enough.
            const auto next = live.lower_bound(piece);
            if (next != live.end()) {
                ASSERT_LE(piece + size, next->first) << step;
            }
            if (next != live.begin()) {
                ASSERT_LE(std::prev(next)->first + std::prev(next)->second.first, piece) << step;
            }
            // The low byte of the step fills the whole piece, 44 at step 300. A later write into
            // it by another piece would show when it is checked before release.
            const auto mark = static_cast<unsigned char>(step);
            std::memset(piece, mark, size);
            live[piece] = {size, mark};
        } else {
            auto victim = std::next(live.begin(), static_cast<long>(random() % live.size()));
            for (std::size_t i = 0; i < victim->second.first; ++i) ASSERT_EQ(victim->first[i], victim->second.second) << step;
            heap.release(victim->first);
            live.erase(victim);
        }
    }
    for (const auto& [piece, size] : live) heap.release(piece);
    // Pieces were under 3000 bytes, so one of 16000 out of 16384 needs the freed room to be joined
    // up again, with at most 384 bytes lost to bookkeeping.
    EXPECT_NE(heap.allocate(16000), nullptr) << "all the room is free again";
}

}  // namespace
}  // namespace tolmex::dos
