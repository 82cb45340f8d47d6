#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace tolmex::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
// The names in a folder; none for one that cannot be read.
std::set<std::string> namesIn(const std::filesystem::path& folder);

// What a target holds before a run in the tests of the target file, and what the source
// "hello\n" becomes under NOCOLOR.
inline const std::string kOldDisplayFile = "old display file\r\n";
inline const std::string kHelloDisplayFile =
    "\x0B\x0Chello\r\n\x19\x20\x4F\r\n\x19\x20\x4F\x16\x03\r\nPress ENTER to continue...\x0FR| \r\n";
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tolmex::test
