#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tolmex {

// Where a reader's bytes come from: a file or, for tests and fuzzing, memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to `capacity` bytes; returns the count, 0 at the end. Sets `failed` on a read error.
    virtual std::size_t read(char* destination, std::size_t capacity, bool& failed) = 0;
};

// Where a writer's bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Returns false when not every byte could be written.
    virtual bool write(const char* bytes, std::size_t count) = 0;
};

// Closes a C stream when its owner goes, on every path.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

class FileSource final : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override;
    // The system's error number for the failed read, for tests and debugging; 0 if none.
    int error() const { return error_; }

private:
    std::FILE* file_;
    int error_ = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override;

private:
    std::string_view bytes_;
};

// The first bytes of a source, already read to look at them, then the rest of it.
class PrefixedSource final : public ByteSource {
public:
    PrefixedSource(std::string_view first, ByteSource& rest) : first_(first), rest_(rest) {}
    std::size_t read(char* destination, std::size_t capacity, bool& failed) override;

private:
    std::string_view first_;
    ByteSource& rest_;
};

class FileSink final : public ByteSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    bool write(const char* bytes, std::size_t count) override;

private:
    std::FILE* file_;
};

class StringSink final : public ByteSink {
public:
    bool write(const char* bytes, std::size_t count) override;
    std::string bytes;
};

}  // namespace tolmex
