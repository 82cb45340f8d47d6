/*
 * Checks how a source is classed from its opening bytes. A single table pairs each opening with
 * the kind and format name expected, and one loop cuts it to the look length, passes it to
 * lookAtSourceStart and compares both fields. The rows share no state, so their order does not
 * matter.
 */
#include "driver/source_guard.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolmex {
namespace {

using namespace std::string_literals;

// What the first bytes of a source make of it: the display files this program writes, the
// common binary formats, and the texts that come closest to either without being one.
TEST(SourceGuard, KnowsDisplayFilesAndBinaryFormatsByTheirFirstBytes) {
    struct Case {
        // A std::string rather than a C string, since many openings hold 00 bytes. Such a row
        // needs the s suffix: "\x1F\x8B\x08\x00"s keeps 4 bytes, while without it the string would
        // end after 3.
        std::string start;
        SourceKind kind;
        // Empty unless the kind is Binary.
        std::string_view format;
    };
    // Some literals are split because a hex escape takes every hex digit after it: "\x0F" "F" is
    // two bytes, but "\x0FF" would be one escape too large for a char.
    const Case cases[] = {
        {"\x0B\x0C" "hello\r\n", SourceKind::DisplayFile, {}},
        {"\x0F" "Fexit.bbs\r\n", SourceKind::DisplayFile, {}},
        {"\x0F" "Olog.txt\r\n\x0FP\r\n", SourceKind::DisplayFile, {}},
        {"\x0F" "P\r\n", SourceKind::DisplayFile, {}},
        {"\x02\x0B\x0C", SourceKind::DisplayFile, {}},
        {"\x02\x0F" "F", SourceKind::DisplayFile, {}},
        {"\x1F\x8B\x08\x00"s, SourceKind::Binary, "a gzip file"},
        {"PK\x03\x04\x14\x00"s, SourceKind::Binary, "a zip file"},
        {"PK\x05\x06\x00\x00"s, SourceKind::Binary, "a zip file"},
        {"7z\xBC\xAF\x27\x1C\x00\x04"s, SourceKind::Binary, "a 7z file"},
        {"\xFD" "7zXZ\x00\x00"s, SourceKind::Binary, "an xz file"},
        {"BZh91AY&SY", SourceKind::Binary, "a bzip2 file"},
        {"BZh9\x17\x72\x45\x38\x50\x90"s, SourceKind::Binary, "a bzip2 file"},
        {"%PDF-1.7\n", SourceKind::Binary, "a PDF file"},
        {"\x89PNG\r\n\x1A\n\x00\x00"s, SourceKind::Binary, "a PNG picture"},
        {"\xFF\xD8\xFF\xE0"s, SourceKind::Binary, "a JPEG picture"},
        {"GIF89a\x01\x00"s, SourceKind::Binary, "a GIF picture"},
        {"GIF87a", SourceKind::Binary, "a GIF picture"},
        {"\x7F" "ELF\x02\x01"s, SourceKind::Binary, "an ELF program"},
        {"MZ\x90\x00\x03\x00"s, SourceKind::Binary, "a DOS or Windows program"},
        // Text, though close.
        {"", SourceKind::Text, {}},
        {"hello\n", SourceKind::Text, {}},
        {"\x0B" "hello", SourceKind::Text, {}},
        {"\x0C" "page\n", SourceKind::Text, {}},
        {"\x0F" "R|YN", SourceKind::Text, {}},
        {"\x02" "hello", SourceKind::Text, {}},
        {"\x1F\x8B" "a", SourceKind::Text, {}},
        {"PK is a name\n", SourceKind::Text, {}},
        {"BZh9 is no block\n", SourceKind::Text, {}},
        {"%PDF-files are not read here\n", SourceKind::Text, {}},
        {"GIF8 pictures\n", SourceKind::Text, {}},
        {"MZ Software: news of the week, in plain text.\n", SourceKind::Text, {}},
        {"MZ" + std::string(30, 'x') + "\0"s, SourceKind::Text, {}},  // a 00 past the first 32 bytes
        {"\x00\x00\x00\x00"s, SourceKind::Text, {}},                  // 00 keeps its role: it ends a line
        {"\x1A" "after the end"s, SourceKind::Text, {}},
    };
    for (const Case& c : cases) {
        // substr shortens a long opening and leaves a shorter one whole, so the empty row passes
        // an empty view.
        const SourceLook look = lookAtSourceStart(std::string_view(c.start).substr(0, kSourceLookBytes));
        EXPECT_EQ(look.kind, c.kind) << c.start;
        // Also catches a text or display row that is given a format name.
        EXPECT_EQ(look.format, c.format) << c.start;
    }
}

}  // namespace
}  // namespace tolmex
