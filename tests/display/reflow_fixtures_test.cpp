// REFLOW and TABS on small real texts (tests/fixtures/reflow, each paragraph saved as one long
// line, as a modern editor does): what a reader would check by eye, as counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/bytes.hpp"
#include "support/conversion.hpp"
#include "support/files.hpp"

namespace tolmex {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(TOLMEX_SOURCE_DIR) / "tests/fixtures/reflow";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The rows a NOCOLOR display file shows: between the header and the closing prompt's lines,
// without the page ends (an empty row and the More prompt).
std::vector<std::string> rowsOf(const std::string& display) {
    std::string text = display.substr(2);  // 0B 0C
    const std::string end = "\x19\x20\x4F\r\n\x19\x20\x4F\x16\x03\r\n";
    text = text.substr(0, text.rfind(end));
    const std::string pageEnd = "\r\nMore [Y,n]? \x0FR|YN= \x0FUN\x0FQ\r\n\x0C";
    for (std::size_t at = text.find(pageEnd); at != std::string::npos; at = text.find(pageEnd, at)) text.erase(at, pageEnd.size());
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lineEnd = text.find("\r\n", at);
        rows.push_back(text.substr(at, lineEnd - at));
        at = lineEnd + 2;
    }
    return rows;
}

std::vector<std::string> wordsOf(const std::vector<std::string>& lines) {
    std::vector<std::string> words;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        for (std::string word; in >> word;) words.push_back(word);
    }
    return words;
}

std::size_t indentOf(const std::string& row) { return row.find_first_not_of(' ') == std::string::npos ? 0 : row.find_first_not_of(' '); }

struct Reflowed {
    std::vector<std::string> source;
    std::vector<std::string> rows;
};

Reflowed reflowed(const std::string& fixture, const std::string& statements = "NOCOLOR\nREFLOW\n") {
    const std::string text = test::readFile(kFixtures / fixture);
    return {linesOf(text), rowsOf(test::displayFileOf(statements, text))};
}

// No word lost, glued or split, no row over 79 columns, no blank row made.
void expectWordsKept(const Reflowed& r, const std::string& fixture) {
    EXPECT_EQ(wordsOf(r.rows), wordsOf(r.source)) << fixture;
    std::size_t emptySource = 0, emptyRows = 0;
    for (const std::string& line : r.source) emptySource += line.find_first_not_of(' ') == std::string::npos;
    for (const std::string& row : r.rows) {
        EXPECT_LE(row.size(), 79u) << fixture << ": " << row;
        emptyRows += row.find_first_not_of(' ') == std::string::npos;
    }
    EXPECT_EQ(emptyRows, emptySource) << fixture;
}

TEST(ReflowFixtures, WordsAreKeptWholeInEveryFixture) {
    for (const char* fixture : {"readme.txt", "license.txt", "options.txt", "table_row.txt"}) {
        const Reflowed r = reflowed(fixture);
        ASSERT_GT(r.rows.size(), r.source.size()) << fixture << " has lines to wrap";
        expectWordsKept(r, fixture);
    }
}

// The license's paragraphs are indented by three: every row of them stays so.
TEST(ReflowFixtures, AnIndentedParagraphKeepsItsIndentOnEveryRow) {
    const Reflowed r = reflowed("license.txt");
    for (const std::string& row : r.rows) {
        if (!row.empty()) {
            EXPECT_EQ(indentOf(row), 3u) << row;
        }
    }
}

// ls --help's table: a row's wrapped description stands under its description (or, for an
// option too long to leave a gap of two spaces, under the option), and no row of one option takes
// the next option into it.
TEST(ReflowFixtures, AnOptionTablesDescriptionsHangUnderTheirColumn) {
    const Reflowed r = reflowed("options.txt");
    const auto isOption = [](const std::string& row) { return row.rfind("  -", 0) == 0 || row.rfind("      --", 0) == 0; };
    std::size_t hang = 0, hung = 0;
    for (const std::string& row : r.rows) {
        if (row.empty()) continue;
        if (isOption(row)) {
            const std::size_t gap = row.find("  ", indentOf(row));
            const std::size_t text = gap == std::string::npos ? gap : row.find_first_not_of(' ', gap);
            hang = text != std::string::npos && text <= 40 ? text : indentOf(row);
            continue;
        }
        if (hang == 0) continue;  // the heading
        EXPECT_EQ(indentOf(row), hang) << row;
        ++hung;
    }
    EXPECT_GT(hung, 5u);
    std::size_t options = 0, optionRows = 0;
    for (const std::string& line : r.source) options += isOption(line);
    for (const std::string& row : r.rows) optionRows += isOption(row);
    EXPECT_EQ(optionRows, options);
}

// The README's list items: their rest under their text; the line indented to an item's text goes
// on with it, the paragraphs around stay apart.
TEST(ReflowFixtures, ListItemsHangUnderTheirText) {
    const Reflowed r = reflowed("readme.txt");
    std::size_t marker = 0;  // the text column of the item being read, 0 outside items
    std::size_t itemRows = 0;
    for (const std::string& row : r.rows) {
        if (row.rfind("- ", 0) == 0) {
            marker = 2;
        } else if (row.size() > 2 && row[0] >= '1' && row[0] <= '9' && row[1] == '.') {
            marker = 3;
        } else if (row.empty()) {
            marker = 0;
        } else if (marker > 0) {
            EXPECT_EQ(indentOf(row), marker) << row;
            ++itemRows;
        }
    }
    EXPECT_GE(itemRows, 4u);
}

// Under TABS the stops count from each line's start, past its 254-byte reads, as expand -t 8
// does. Under REFLOW a line that fits is its expansion, and a longer one's rows are that
// expansion's, in order, cut only at spaces. Without REFLOW the lines before the first long one
// are compared (after it, a long line's rest takes the next line, as a wrapped rest always does
// there).
TEST(ReflowFixtures, TabStopsMatchExpandAcrossReads) {
    for (const bool reflow : {false, true}) {
        const Reflowed r = reflowed("tabs.txt", reflow ? "NOCOLOR\nTABS 8\nREFLOW\n" : "NOCOLOR\nTABS 8\n");
        std::size_t row = 0, longLines = 0;
        for (const std::string& line : r.source) {
            std::string expanded;
            for (const char c : line) {
                if (c == '\t') {
                    expanded.append(8 - expanded.size() % 8, ' ');
                } else {
                    expanded += c;
                }
            }
            ASSERT_LT(row, r.rows.size());
            if (expanded.size() <= 79) {
                EXPECT_EQ(r.rows[row++], expanded) << reflow;
                continue;
            }
            ++longLines;
            if (!reflow) break;
            for (std::size_t at = 0; at < expanded.size();) {
                ASSERT_LT(row, r.rows.size());
                const std::string& piece = r.rows[row++];
                EXPECT_EQ(expanded.compare(at, piece.size(), piece), 0) << piece;
                at += piece.size();
                while (at < expanded.size() && expanded[at] == ' ') ++at;
            }
        }
        EXPECT_EQ(longLines, reflow ? 2u : 1u);
        if (reflow) {
            EXPECT_EQ(row, r.rows.size());
        }
    }
}

}  // namespace
}  // namespace tolmex
