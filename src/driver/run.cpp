#include "driver/run.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "config/scanner.hpp"
#include "driver/command_line.hpp"
#include "driver/conversion.hpp"
#include "driver/messages.hpp"
#include "driver/run_settings.hpp"
#include "platform/read_ahead.hpp"
#include "platform/target_file.hpp"
#include "textio/byte_stream.hpp"
#include "textio/text_reader.hpp"
#include "textio/text_writer.hpp"

namespace tolmex {

namespace {
// What a stream has before it is given its large buffer.
constexpr std::size_t kDefaultBufferSize = 4096;

void say(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

int fail(std::string_view message) {
    say(message);
    return 1;
}

int fail(RunProblem problem, std::string_view name = {}) { return fail(messageFor(problem, name)); }

// --help and --version answer on standard output.
int tell(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// In a file that can be sought (a regular one), the bytes after its first 1A; 0 for a pipe or
// a device, or a file without one. Read only when a 1A ended the data.
std::uint64_t bytesAfterEndMark(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(file);
    if (size <= 0 || std::fseek(file, 0, SEEK_SET) != 0) return 0;
    char chunk[kDefaultBufferSize];
    long at = 0;
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) {
        if (const void* mark = std::memchr(chunk, '\x1A', got)) {
            const long offset = at + static_cast<long>(static_cast<const char*>(mark) - chunk);
            return size > offset + 1 ? static_cast<std::uint64_t>(size - offset - 1) : 0;
        }
        at += static_cast<long>(got);
    }
    return 0;
}

// Hands `use` a reader over the config file, through a buffer of the default size.
template <typename Use>
auto withConfigReader(std::FILE* file, Use&& use) {
    FileSource source(file);
    char buffer[kDefaultBufferSize];
    DosTextReader reader(source, buffer, sizeof buffer);
    return use(reader);
}

ScanOutcome scanConfigFile(std::FILE* file, const RunSettings& settings, Section& section) {
    if (settings.filesFromCommandLine) {
        section.sourcePath = settings.sourcePath;
        section.targetPath = settings.targetPath;
    }
    return withConfigReader(file, [&](DosTextReader& reader) {
        return scanConfig(reader, SectionQuery{settings.label, settings.filesFromCommandLine}, section);
    });
}

// The source's and the target's buffers. The large ones are asked for in that order, the
// target's only when the source got its own; a stream refused its large buffer goes unbuffered
// and one not asked keeps the default size.
struct StreamBuffers {
    explicit StreamBuffers(StreamSizes sizes) : large(sizes) {}
    StreamSizes large;
    std::unique_ptr<char[]> source{new (std::nothrow) char[large.source]};
    std::unique_ptr<char[]> target{source ? new (std::nothrow) char[large.target + kWriterSpareRoom] : nullptr};
    char unbufferedSource[1];
    char targetFallback[kDefaultBufferSize];

    bool complete() const { return source && target; }
    char* sourceData() { return source ? source.get() : unbufferedSource; }
    std::size_t sourceSize() const { return source ? large.source : sizeof unbufferedSource; }
    char* targetData() { return target ? target.get() : targetFallback; }
    std::size_t targetSize() const { return target ? large.target : source ? 1 : sizeof targetFallback; }
    std::size_t targetSpareRoom() const { return target ? kWriterSpareRoom : 0; }
};

// What a run tells as it goes; with --quiet only its failures.
struct Progress {
    bool quiet = false;
    void tell(std::string_view text) const {
        if (!quiet) say(text);
    }
};

// A failure's message, or nothing.
using Failure = std::optional<std::string>;

Failure convertFiles(const Section& section, StreamSizes sizes, const Progress& progress);

// Everything a run for one label does after the banner and before the completion message.
Failure convertSection(const RunSettings& settings, StreamSizes sizes, const Progress& progress) {
    FileHandle config(std::fopen(settings.configPath.c_str(), "rb"));
    if (!config) return messageFor(RunProblem::ConfigUnopenable, settings.configPath);
    progress.tell(scanningMessage(settings.configPath, settings.label));
    Section section;
    const ScanOutcome scanned = scanConfigFile(config.get(), settings, section);
    config.reset();
    if (!scanned.succeeded()) return messageFor(*scanned.error, settings.configPath);
    return convertFiles(section, sizes, progress);
}

// The files of a scanned section: the source read, the display file written and put in place.
Failure convertFiles(const Section& section, StreamSizes sizes, const Progress& progress) {
    const std::string& sourcePath = section.sourcePath;
    const std::string& targetPath = section.targetPath;

    // A name like /dev/fd/3 must mean the caller's descriptor, not the source's.
    TargetFile target;
    target.takeDescriptor(targetPath);
    if (!namesOneFile(sourcePath)) return messageFor(RunProblem::SourceUnopenable, sourcePath);
    FileHandle sourceFile(std::fopen(sourcePath.c_str(), "rb"));
    if (!sourceFile) return messageFor(RunProblem::SourceUnopenable, sourcePath);
    std::setvbuf(sourceFile.get(), nullptr, _IONBF, 0);
    if (target.open(targetPath) != TargetProblem::None) return messageFor(RunProblem::TargetUnopenable, targetPath);

    StreamBuffers buffers(sizes);
    if (!buffers.complete()) progress.tell(kBufferWarning);

    progress.tell(readingMessage(sourcePath, targetPath));

    // The target is not touched before the new display file is whole, so a source that is the
    // target itself is read as it goes.
    FileSource source(sourceFile.get());
    DosTextWriter writer(target.sink(), buffers.targetData(), buffers.targetSize(), buffers.targetSpareRoom());
    const Conversion converted = convertSource(source, buffers.sourceData(), buffers.sourceSize(), writer, section, {},
                                               readsWithoutWaiting(sourceFile.get()));
    const bool flushed = writer.flush();
    const std::uint64_t bytesAfterEnd = converted.endMarkMet ? bytesAfterEndMark(sourceFile.get()) : 0;
    sourceFile.reset();
    if (converted.outcome == WriteOutcome::SourceUnreadable) return messageFor(RunProblem::SourceUnreadable, sourcePath);
    if (!flushed) return messageFor(RunProblem::TargetUnwritable, targetPath);
    const TargetProblem committed = target.commit();
    if (committed == TargetProblem::WriteFailed) return messageFor(RunProblem::TargetUnwritable, targetPath);
    if (committed != TargetProblem::None) return messageFor(RunProblem::TargetUnopenable, targetPath);

    RunNotes notes;
    notes.blurbWidth = section.display.blurb ? section.display.blurb->size() : 0;
    notes.utf8Sequences = converted.utf8Sequences;
    notes.counts = converted.counts;
    notes.bytesAfterEnd = bytesAfterEnd;
    notes.sourceEmpty = converted.sourceEmpty;
    progress.tell(notesReport(notes));
    return std::nullopt;
}

// --all: every section of the config file in turn, each run as for its label alone. The config
// file is read once for all of them. A section that fails says so and the others still run; the
// summary names the failed ones.
int convertAllSections(const RunSettings& settings, StreamSizes sizes, const Progress& progress) {
    FileHandle config(std::fopen(settings.configPath.c_str(), "rb"));
    if (!config) return fail(RunProblem::ConfigUnopenable, settings.configPath);
    const std::optional<ScannedSections> sections = withConfigReader(config.get(), scanAllSections);
    config.reset();
    if (!sections) return fail(messageFor(ScanError{ScanProblem::Unreadable, {}}, settings.configPath));
    if (sections->empty()) return fail(RunProblem::NoSections, settings.configPath);
    std::vector<std::string> failed;
    for (const ScannedSection& scanned : *sections) {
        progress.tell(scanningMessage(settings.configPath, scanned.label));
        const Failure failure = scanned.outcome.succeeded() ? convertFiles(scanned.section, sizes, progress)
                                                            : Failure(messageFor(*scanned.outcome.error, settings.configPath));
        if (!failure) continue;
        say(progress.quiet ? sectionFailureMessage(scanned.label, *failure) : *failure + "\n");
        failed.push_back(scanned.label);
    }
    if (!failed.empty()) return fail(sectionsFailedMessage(failed, sections->size()));
    progress.tell(kCompletionMessage);
    return 0;
}
}  // namespace

int runTolmex(const std::vector<std::string>& arguments, StreamSizes sizes) {
    const Command command = parseCommandLine(arguments);
    if (command.kind == CommandKind::ShowHelp) return tell(helpText());
    if (command.kind == CommandKind::ShowVersion) return tell(versionText());
    const Progress progress{command.quiet};
    progress.tell(bannerText());
    if (command.kind == CommandKind::Usage) return fail(RunProblem::Usage);
    if (command.kind == CommandKind::ConvertAll) return convertAllSections(command.settings, sizes, progress);
    if (const Failure failure = convertSection(command.settings, sizes, progress)) return fail(*failure);
    progress.tell(kCompletionMessage);
    return 0;
}

}  // namespace tolmex
