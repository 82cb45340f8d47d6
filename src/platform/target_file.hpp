#pragma once

#include <memory>
#include <string>

#include "textio/byte_stream.hpp"

namespace tolmex {

// Before anything else in either program: standard descriptors that are closed get the null
// device (so no file opened later takes their place), and every signal that would end the run
// leaves each target as it was. Signals ignored at the start stay ignored; a broken pipe and a
// file-size limit turn into failed writes.
void prepareProcess();

// True when both names lead to one file.
bool sameFile(const std::string& a, const std::string& b);

// The name a run's temporary file takes beside `targetPath` where no unnamed file can be had;
// a later run removes such a file once the process `pid` is gone.
std::string temporaryFileName(const std::string& targetPath, long pid);

// The target as it is being written. Normally a new, owner-only temporary file in the target's
// directory (unnamed where the file system allows), given the target's mode and owner and put
// in place only once everything is written, so a failed or interrupted run leaves the old
// display file as it was. A device, a FIFO or an open descriptor (/dev/stdout, /dev/fd/N) is
// written as it stands. Where the directory refuses new files, an existing target is written in
// place, under a lock, with its old content kept aside and put back on any failure.
class TargetFile {
public:
    TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    ~TargetFile();  // without a commit: the temporary file goes, an in-place target is restored

    // False when the target cannot be written: a directory, a link loop, a missing directory,
    // a read-only target, or no temporary file to be had.
    bool open(const std::string& targetPath);
    ByteSink& sink();
    // True when the new display file goes into the file that `path` names, so a source of
    // that name must be read whole before writing starts.
    bool overwrites(const std::string& path) const;
    // Puts the new file in place; false on any error.
    bool commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tolmex
