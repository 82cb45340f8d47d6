/*
 * Turns a grid of glyph and attribute cells into UTF-8 text, with or without colour escapes, and
 * builds the ruled line that heads a screen. The coloured forms go through appendRow, which cuts a
 * row into runs of one attribute and writes each run's code followed by its glyphs. The plain form
 * skips the attributes and trims the row. The SSE2 paths must give the same bytes as the
 * cell-by-cell loops, which take over where a block of sixteen doesn't fit or qualify.
 */
#include "view/ansi_render.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "view/cp437.hpp"
#include "view/palette.hpp"

namespace tolmex::view {

namespace {
// The terminal's code for each attribute, made once: the cells are written without formatting.
const std::array<std::string, 256>& sgrCodes() {
    static const std::array<std::string, 256> codes = [] {
        std::array<std::string, 256> made;
        for (int attribute = 0; attribute < 256; ++attribute) {
            const std::uint32_t fore = foregroundOf(static_cast<unsigned char>(attribute));
            const std::uint32_t back = backgroundOf(static_cast<unsigned char>(attribute));
            char code[64];
            // The leading 0 resets first, so blink from the run before doesn't carry over. A fore
            // of AA5500 becomes 38;2;170;85;0.
            std::snprintf(code, sizeof code, "\x1b[0;38;2;%u;%u;%u;48;2;%u;%u;%u%sm", fore >> 16, (fore >> 8) & 0xFF,
                          fore & 0xFF, back >> 16, (back >> 8) & 0xFF, back & 0xFF, (attribute & kBlinkBit) != 0 ? ";5" : "");
            made[static_cast<std::size_t>(attribute)] = code;
        }
        return made;
    }();
    return codes;
}

#if defined(__SSE2__)
// Sixteen cells' glyphs, or their attributes, as sixteen bytes.
__m128i glyphsOf(const Cell* cells) {
    // Read as a little-endian word, a cell has its glyph in the low byte. The mask clears the
    // attribute, or the saturating pack would turn nearly every glyph into FF or 00.
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 8));
    return _mm_packus_epi16(_mm_and_si128(first, low), _mm_and_si128(second, low));
}
__m128i attributesOf(const Cell* cells) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 8));
    return _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
}
#endif

// The glyphs of cells from `first` up to `end` of a row, into `put`; returns where they end.
// Printable ASCII is its own UTF-8: sixteen cells of it are written at once.
char* putGlyphs(char* put, const Screen& screen, int row, int first, int end) {
    // The SSE2 loads take eight cells as eight words, so they rely on this exact layout.
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, glyph) == 0 && offsetof(Cell, attribute) == 1);
    const std::array<GlyphBytes, 256>& glyphs = glyphBytes();
    const Cell* const cells = &screen.at(row, 0);
    int column = first;
    while (column < end) {
        int stop = end;
#if defined(__SSE2__)
        for (; column + 16 <= end; column += 16) {
            const __m128i run = glyphsOf(cells + column);
            // The comparison is signed: bytes from 80 up count as negative and fail the first
            // test, leaving 20 to 7E.
            const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(run, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(run, _mm_set1_epi8(0x7F)));
            if (_mm_movemask_epi8(printable) != 0xFFFF) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(put), run);
            put += 16;
        }
        // After a block that isn't all printable, only its sixteen cells go one by one, then the
        // fast loop is tried again.
        stop = std::min(end, column + 16);
#endif
        for (; column < stop; ++column) {
            const GlyphBytes& glyph = glyphs[cells[column].glyph];
            // Copies the whole struct, a fixed size, but moves on by the glyph's own length, so
            // the next glyph overwrites the excess. The caller's buffer therefore needs
            // sizeof(GlyphBytes) for each cell.
            std::memcpy(put, &glyph, sizeof glyph);
            put += glyph.size;
        }
    }
    return put;
}

// Where the run of cells of `row` in the attribute of column `column` ends.
int attributeRunEnd(const Screen& screen, int row, int column) {
    const Cell* const cells = &screen.at(row, 0);
    const unsigned char attribute = cells[column].attribute;
    int end = column + 1;
#if defined(__SSE2__)
    for (; end + 16 <= kColumns; end += 16) {
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(attributesOf(cells + end), _mm_set1_epi8(static_cast<char>(attribute))));
        // The lowest clear bit marks the first cell that differs: a mask of FFEF ends the run at
        // end + 4.
        if (same != 0xFFFF) return end + std::countr_zero(static_cast<unsigned>(~same));
    }
#endif
    while (end < kColumns && cells[end].attribute == attribute) ++end;
    return end;
}

void appendRow(std::string& out, const Screen& screen, int row) {
    const std::array<std::string, 256>& codes = sgrCodes();
    char glyphs[kColumns * sizeof(GlyphBytes)];
    int column = 0;
    while (column < kColumns) {
        const int end = attributeRunEnd(screen, row, column);
        out += codes[screen.at(row, column).attribute];
        out.append(glyphs, static_cast<std::size_t>(putGlyphs(glyphs, screen, row, column, end) - glyphs));
        column = end;
    }
    // Without this reset, the line end and whatever is printed next would keep the last run's
    // colours.
    out += "\x1b[0m";
}
}  // namespace

std::string ansiScreen(const Screen& screen) {
    std::string out = "\x1b[?7l";
    for (int row = 0; row < screen.rows; ++row) {
        appendRow(out, screen, row);
        out += '\n';
    }
    out += "\x1b[?7h";
    return out;
}

std::string sessionScreen(const Screen& screen, int first, int count) {
    std::string out = "\x1b[?25l\x1b[H\x1b[2J\x1b[?7l";
    for (int row = first; row < first + count; ++row) {
        // CR is needed where the terminal takes LF as a move straight down, without a return to
        // the first column.
        if (row > first) out += "\r\n";
        appendRow(out, screen, row);
    }
    out += "\x1b[?7h";
    if (screen.promptRow >= first && screen.promptRow < first + count) {
        // Terminal positions count from 1 and from the first row shown: row 12, column 5 with
        // `first` at 10 gives 3;6.
        out += "\x1b[" + std::to_string(screen.promptRow - first + 1) + ";" + std::to_string(screen.promptColumn + 1) + "H";
    }
    return out + "\x1b[?25h";
}

std::string plainScreen(const Screen& screen) {
    std::string out;
    out.reserve(static_cast<std::size_t>(screen.rows * (kColumns + 1)));
    char line[kColumns * sizeof(GlyphBytes)];
    for (int row = 0; row < screen.rows; ++row) {
        // One call takes the whole row, whatever its attributes. Trimming by bytes can't split a
        // character, as no multi-byte UTF-8 sequence holds a 20; a blank row leaves just its LF.
        const char* end = putGlyphs(line, screen, row, 0, kColumns);
        while (end > line && end[-1] == ' ') --end;
        out.append(line, static_cast<std::size_t>(end - line));
        out += '\n';
    }
    return out;
}

std::string ruledLine(const Screen& screen) {
    std::string label = "── screen " + std::to_string(screen.number);
    // The 10 is the columns of "── screen " with its last space, counted by hand because each rule
    // glyph takes three bytes; it must change with that text.
    std::size_t width = 10 + std::to_string(screen.number).size();
    for (const HostAction& action : screen.actions) {
        const std::string said = describe(action);
        label += " · " + said;
        // Columns, not bytes: a glyph is one column however many bytes it takes.
        width += 3 + static_cast<std::size_t>(std::count_if(said.begin(), said.end(), [](char byte) {
                         return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
                     }));
    }
    label += ' ';
    // The first step counts the space just added. Screen 3 without actions is at 12 columns here
    // and gets 68 rule glyphs; a label already 80 wide or more gets none and isn't cut.
    for (++width; width < 80; ++width) label += "─";
    return label + "\n";
}

}  // namespace tolmex::view
