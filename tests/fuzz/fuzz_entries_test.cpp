// Replays the fuzz targets' starting inputs and kept hard cases through the fuzz entry points.
#include "fuzz_entries.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/files.hpp"

namespace tolmex {
namespace {

namespace fs = std::filesystem;

// Passes the bytes of every file under a target's corpus and regressions folders to its fuzz entry
// point. No result is compared, so an input passes when the entry returns without crashing or
// reporting a failure.
void replay(const std::string& target, void (*entry)(const std::uint8_t*, std::size_t)) {
    std::size_t replayed = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path folder = fs::path(TOLMEX_SOURCE_DIR) / "fuzz" / kind / target;
        // Either folder may be missing; the count below fails the test only if both give nothing.
        if (!fs::exists(folder)) continue;
        for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
            const std::string bytes = test::readFile(file.path());
            // Names the input file in any failure reported while it is replayed.
            SCOPED_TRACE(file.path().string());
            entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u) << "no corpus found for " << target;
}

TEST(FuzzCorpus, ConfigScannerReplays) { replay("config_scanner", fuzz::fuzzConfigScanner); }

TEST(FuzzCorpus, ConversionReplays) { replay("conversion", fuzz::fuzzConversion); }

TEST(FuzzCorpus, ViewerReplays) { replay("viewer", fuzz::fuzzViewer); }

}  // namespace
}  // namespace tolmex
