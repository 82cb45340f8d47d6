// What the viewer's end-to-end tests share: display files made by the converter in a folder,
// decoded into screens, and the viewer program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bytes.hpp"
#include "support/process.hpp"
#include "view/screen_decoder.hpp"

namespace tolmex::view::test {

namespace fs = std::filesystem;
using ::tolmex::test::configWith;
using ::tolmex::test::readFile;
using ::tolmex::test::TempDir;
using ::tolmex::test::writeFile;

inline constexpr unsigned char kWhiteOnBlue = 0x1F;

inline constexpr unsigned char kYellow = 0x0E;

inline std::string numbered(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// Converts `source` with a section holding `body`; returns the display file's path.
inline fs::path convert(const TempDir& dir, const std::string& body, const std::string& source) {
    writeFile(dir / "tolmex.cfg", configWith("page", body));
    writeFile(dir / "in.txt", source);
    const ::tolmex::test::RunResult run = ::tolmex::test::runBinary(dir.path(), {"in.txt", "out.bbs", "page"});
    EXPECT_EQ(run.status, 0) << run.errors;
    return dir / "out.bbs";
}

// The screens of a display file, on a grid of `rows` (a caller's screen of one fewer).
inline std::vector<Screen> screensOf(const fs::path& file, int rows = kRows) {
    std::vector<Screen> screens;
    ScreenDecoder decoder(
        [&screens](const Screen& screen) {
            screens.push_back(screen);
            return true;
        },
        rows);
    decoder.feed(readFile(file));
    decoder.finish();
    return screens;
}

inline std::string rowText(const Screen& screen, int row, int from = 0, int count = kColumns) {
    std::string text;
    for (int column = from; column < from + count; ++column) text += static_cast<char>(screen.at(row, column).glyph);
    return text;
}

inline int cellsWithAttribute(const Screen& screen, int row, unsigned char attribute) {
    int count = 0;
    for (int column = 0; column < kColumns; ++column) count += screen.at(row, column).attribute == attribute;
    return count;
}

inline const std::string kColours = "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\n";

inline std::string viewer() { return (fs::path(TOLMEX_BINARY).parent_path() / "tolmex-view").string(); }

}  // namespace tolmex::view::test
