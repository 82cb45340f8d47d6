#include "driver/run.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>

#include "config/scanner.hpp"
#include "display/display_writer.hpp"
#include "driver/command_line.hpp"
#include "driver/messages.hpp"
#include "driver/target_file.hpp"
#include "textio/byte_stream.hpp"
#include "textio/text_reader.hpp"
#include "textio/text_writer.hpp"

namespace tolmex {

namespace {
constexpr std::size_t kStreamBufferSize = 24576;
// What a stream has before it is given its large buffer.
constexpr std::size_t kDefaultBufferSize = 4096;

void say(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

int fail(std::string_view message) {
    say(message);
    return 1;
}

// Closes a C stream when the run leaves, on every path.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

Outcome scanConfigFile(std::FILE* file, RunSettings& settings) {
    FileSource source(file);
    char buffer[kDefaultBufferSize];
    DosTextReader reader(source, buffer, sizeof buffer);
    return scanConfig(reader, settings);
}

// The whole file in memory, for a target written in place over its own source.
bool readWhole(std::FILE* file, std::string& bytes) {
    FileSource source(file);
    bool failed = false;
    char chunk[kDefaultBufferSize];
    while (const std::size_t got = source.read(chunk, sizeof chunk, failed)) bytes.append(chunk, got);
    return !failed;
}

// The source's and the target's buffers. The large ones are asked for in that order, the
// target's only when the source got its own; a stream refused its large buffer goes unbuffered
// and one not asked keeps the default size.
struct StreamBuffers {
    std::unique_ptr<char[]> source{new (std::nothrow) char[kStreamBufferSize]};
    std::unique_ptr<char[]> target{source ? new (std::nothrow) char[kStreamBufferSize] : nullptr};
    char unbufferedSource[1];
    char targetFallback[kDefaultBufferSize];

    bool complete() const { return source && target; }
    char* sourceData() { return source ? source.get() : unbufferedSource; }
    std::size_t sourceSize() const { return source ? kStreamBufferSize : sizeof unbufferedSource; }
    char* targetData() { return target ? target.get() : targetFallback; }
    std::size_t targetSize() const { return target ? kStreamBufferSize : source ? 1 : sizeof targetFallback; }
};

bool sameFile(const std::string& sourcePath, const std::filesystem::path& targetPath) {
    std::error_code error;
    return std::filesystem::equivalent(sourcePath, targetPath, error);
}
}  // namespace

int runTolmex(const std::vector<std::string>& arguments) {
    say(bannerText());
    RunSettings settings;
    if (!applyArguments(arguments, settings)) return fail(kUsageMessage);

    FileHandle config(std::fopen(settings.configPath.c_str(), "rb"));
    if (!config) return fail(messageNaming("Can't open config file `%s'\n", settings.configPath));
    say(formatMessage("Scanning `%s' for label `%s'\n\n", {upperCased(settings.configPath), upperCased(settings.label)}));
    Outcome scanned = scanConfigFile(config.get(), settings);
    config.reset();
    if (scanned) return fail(scanned->message);

    FileHandle sourceFile(std::fopen(settings.sourcePath.c_str(), "rb"));
    if (!sourceFile) return fail(messageNaming("Can't open source file `%s'\n", settings.sourcePath));
    std::setvbuf(sourceFile.get(), nullptr, _IONBF, 0);
    TargetFile target;
    if (!target.open(settings.targetPath)) return fail(messageNaming("Can't open target file `%s'\n", settings.targetPath));

    StreamBuffers buffers;
    if (!buffers.complete()) say(kBufferWarning);

    say(formatMessage("Reading `%s', writing `%s'\n\n", {upperCased(settings.sourcePath), upperCased(settings.targetPath)}));

    FileSource fileSource(sourceFile.get());
    std::string wholeSource;
    MemorySource memorySource(wholeSource);
    ByteSource* source = &fileSource;
    // Written in place over its own source, the file is read whole before the first byte goes out.
    if (target.writesInPlace() && sameFile(settings.sourcePath, target.finalPath())) {
        if (!readWhole(sourceFile.get(), wholeSource)) return fail(messageNaming("Can't read source file `%s'\n", settings.sourcePath));
        memorySource = MemorySource(wholeSource);
        source = &memorySource;
    }
    DosTextReader reader(*source, buffers.sourceData(), buffers.sourceSize());
    FileSink sink(target.stream());
    DosTextWriter writer(sink, buffers.targetData(), buffers.targetSize());

    const Outcome converted = writeDisplayFile(reader, writer, settings);
    const bool flushed = writer.flush();
    sourceFile.reset();
    if (converted) return fail(converted->message);
    if (!flushed || !target.commit()) return fail(messageNaming("Can't write target file `%s'\n", settings.targetPath));

    say(kCompletionMessage);
    return 0;
}

}  // namespace tolmex
