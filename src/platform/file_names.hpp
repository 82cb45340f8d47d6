#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tolmex {

// Opens a file for reading by its name as the run has it (UTF-8 on Windows); null when it
// cannot, errno saying why.
std::FILE* openForReading(const std::string& path);

// `path` opened to append to, made if it is missing: a regular file only (on POSIX never through
// a link, nor a FIFO or a device); null with errno set when it cannot be had.
std::FILE* openForAppending(const std::string& path);

// True when both names lead to one file.
bool sameFile(const std::string& a, const std::string& b);

// The folder that would hold `path`, as written ("." for a bare name).
std::string holdingFolder(const std::string& path);

// True when that folder exists.
bool holdingFolderExists(const std::string& path);

// The names in that folder that equal the last part of `path` in another letter case: where
// names keep their case, the file the sysop may have meant. None where case does not count.
std::vector<std::string> otherCaseNames(const std::string& path);

}  // namespace tolmex
