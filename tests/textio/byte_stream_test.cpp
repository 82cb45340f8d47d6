/*
 * Reads a regular file and a directory through a FileSource until it returns 0, and checks the
 * failure flag and stored error code after each.
 */
#include "textio/byte_stream.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/files.hpp"

namespace tolmex {
namespace {

// A failed read keeps its cause; a good one has none.
TEST(FileSource, AFailedReadKeepsItsCause) {
    test::TempDir dir;
    test::writeFile(dir / "text.txt", "hello\n");
    struct Case {
        std::string path;
        bool fails;
        int error;
    };
    // On Linux a directory opens for reading, and only the read fails, with EISDIR.
    const Case cases[] = {{(dir / "text.txt").string(), false, 0}, {dir.path().string(), true, EISDIR}};
    for (const Case& c : cases) {
        const FileHandle file(std::fopen(c.path.c_str(), "rb"));
        ASSERT_TRUE(file) << c.path;
        FileSource source(file.get());
        char buffer[64];
        bool failed = false;
        while (source.read(buffer, sizeof buffer, failed) > 0) {
        }
        EXPECT_EQ(failed, c.fails) << c.path;
        EXPECT_EQ(source.error(), c.error) << c.path;
    }
}

}  // namespace
}  // namespace tolmex
