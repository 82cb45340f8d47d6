#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace tolmex {

// The target as it is being written. Normally a new temporary file in the target's directory,
// renamed over the target only once everything is written, so a failed run leaves the old
// display file as it was. Devices, FIFOs and files in directories that refuse new files are
// written in place. An uncommitted temporary file is removed when this goes away.
class TargetFile {
public:
    TargetFile() = default;
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    ~TargetFile();

    // False when the target is a directory, or neither a temporary file nor the target itself
    // can be opened for writing.
    bool open(const std::string& targetPath);
    std::FILE* stream() const { return file_; }
    // The file that ends up holding the display file: the target, or where its links lead.
    const std::filesystem::path& finalPath() const { return finalPath_; }
    bool writesInPlace() const { return inPlace_; }
    // Closes the stream and puts the new file in place; false on any error.
    bool commit();

private:
    bool openTemporary();

    std::FILE* file_ = nullptr;
    std::filesystem::path finalPath_;
    std::filesystem::path tempPath_;
    bool inPlace_ = false;
    bool regular_ = false;
    std::optional<std::filesystem::perms> keptMode_;
};

}  // namespace tolmex
