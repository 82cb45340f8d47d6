#include "driver/run.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "config/scanner.hpp"
#include "config/section_walk.hpp"
#include "driver/command_line.hpp"
#include "driver/config_check.hpp"
#include "driver/conversion.hpp"
#include "driver/messages.hpp"
#include "driver/run_settings.hpp"
#include "driver/source_guard.hpp"
#include "platform/file_names.hpp"
#include "platform/process.hpp"
#include "platform/system_words.hpp"
#include "platform/target_file.hpp"
#include "textio/byte_stream.hpp"
#include "textio/text_reader.hpp"
#include "textio/text_writer.hpp"
#include "textio/transcoded_source.hpp"
#include "version.hpp"

namespace tolmex {

namespace {
// What a stream has before it is given its large buffer.
constexpr std::size_t kDefaultBufferSize = 4096;

// --log's file, while the run has one: it gets every byte standard error gets, with the
// system's log line ends.
std::FILE* runLog = nullptr;

void say(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (runLog == nullptr) return;
    const std::string_view lineEnd = systemWords().logLineEnd;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::fwrite(text.data() + at, 1, end - at, runLog);
        if (end < text.size()) std::fwrite(lineEnd.data(), 1, lineEnd.size(), runLog);
        at = end + 1;
    }
}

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

// In a file that can be sought (a regular one), its size and the bytes after its first 1A; 0
// for a pipe or a device, or a file without one. Read only when a 1A ended the data.
struct EndMarkLook {
    std::uint64_t after = 0;
    std::uint64_t size = 0;
};
EndMarkLook bytesAfterEndMark(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return {};
    const long size = std::ftell(file);
    if (size <= 0 || std::fseek(file, 0, SEEK_SET) != 0) return {};
    char chunk[kDefaultBufferSize];
    long at = 0;
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) {
        if (const void* mark = std::memchr(chunk, '\x1A', got)) {
            const long offset = at + static_cast<long>(static_cast<const char*>(mark) - chunk);
            return {size > offset + 1 ? static_cast<std::uint64_t>(size - offset - 1) : 0, static_cast<std::uint64_t>(size)};
        }
        at += static_cast<long>(got);
    }
    return {};
}

// A file's first bytes, for a look at what it is; false on a read error.
template <std::size_t kSize>
bool readStart(ByteSource& source, char (&start)[kSize], std::size_t& got) {
    bool failed = false;
    got = 0;
    while (got < sizeof start && !failed) {
        const std::size_t more = source.read(start + got, sizeof start - got, failed);
        if (more == 0) break;
        got += more;
    }
    return !failed;
}

// A reader over the config file, through a buffer of the default size. A config file in
// UTF-16 is read as UTF-8 with the UTF-8 mark, so that its blurb is taken as such. Each scan
// has one in a function of its own, so that it is off the stack before the conversion, whose
// stack is the run's deepest (DOS has no room to spare for both).
class ConfigReader {
public:
    // From the file's start, or (`fromStart` false) from where the file stands, a place past
    // its start in a file that is not UTF-16.
    explicit ConfigReader(std::FILE* file, bool fromStart = true) : raw_(file), fromStart_(fromStart) {}
    ConfigReader(const ConfigReader&) = delete;
    ConfigReader& operator=(const ConfigReader&) = delete;
    DosTextReader& reader() { return reader_; }
    bool utf16() const { return order_ != Utf16Order::None; }

private:
    // The members are made in this order, each from those before it.
    static std::size_t startOf(ByteSource& source, char (&start)[2]) {
        std::size_t got = 0;
        readStart(source, start, got);
        return got;
    }
    FileSource raw_;
    bool fromStart_;
    char start_[2];
    std::size_t startSize_ = fromStart_ ? startOf(raw_, start_) : 0;
    PrefixedSource source_{std::string_view(start_, startSize_), raw_};
    Utf16Order order_ = utf16MarkOf(std::string_view(start_, startSize_));
    Utf16Source utf16_{source_, order_, true};
    char buffer_[kDefaultBufferSize];
    DosTextReader reader_{order_ == Utf16Order::None ? static_cast<ByteSource&>(source_) : utf16_, buffer_, sizeof buffer_};
};

// Runs `step` on a reader standing at `place`, a place met before: the file's start, sought to
// in most files, read up to in UTF-16 ones (whose decoded text has no offsets in the file, which
// the read from the start tells). False when it cannot.
[[gnu::noinline]] bool readConfigAt(std::FILE* file, bool& utf16, const ConfigPlace& place, ReaderStep step) {
    const bool sought = place.read > 0 && !utf16;
    if (sought && place.offset > static_cast<ConfigOffset>(LONG_MAX)) return false;
    if (std::fseek(file, sought ? static_cast<long>(place.offset) : 0, SEEK_SET) != 0) return false;
    ConfigReader config(file, !sought);
    if (place.read == 0) utf16 = config.utf16();
    std::string_view skipped;
    for (ConfigOffset read = 0; !sought && read < place.read; ++read) {
        if (config.reader().readLine(skipped) != ReadResult::Line) return false;
    }
    return step(config.reader());
}

// DOS, whose code segment has no room for the index: each label found first, then the file
// read again from its start for it (the time grows with labels times lines).
[[gnu::noinline]] std::optional<std::string> sectionLabelsOf(std::FILE* file) {
    ConfigReader config(file);
    return sectionLabels(config.reader());
}

[[gnu::noinline]] ScanOutcome scanSectionOf(std::FILE* file, std::string_view label, Section& section) {
    if (std::fseek(file, 0, SEEK_SET) != 0) return ScanOutcome::failure(ScanProblem::Unreadable);
    ConfigReader config(file);
    return scanConfig(config.reader(), SectionQuery{label, false}, section);
}

std::optional<std::size_t> scanEachLabel(std::FILE* file, LabelTaken take) {
    const std::optional<std::string> labels = sectionLabelsOf(file);
    if (!labels) return std::nullopt;
    std::size_t count = 0;
    for (std::size_t at = 0; at < labels->size(); ++count) {
        const std::size_t end = labels->find('\n', at);
        const std::string label = labels->substr(at, end - at);
        Section section;
        const ScanOutcome outcome = scanSectionOf(file, label, section);
        take(label, outcome, section);
        at = end + 1;
    }
    return count;
}

[[gnu::noinline]] ConfigCheck checkConfigOf(std::FILE* file, const std::string& configPath) {
    ConfigReader config(file);
    return checkConfig(config.reader(), configPath);
}

[[gnu::noinline]] ScanOutcome scanConfigFile(std::FILE* file, const RunSettings& settings, Section& section) {
    if (settings.filesFromCommandLine) {
        section.sourcePath = settings.sourcePath;
        section.targetPath = settings.targetPath;
    }
    ConfigReader config(file);
    return scanConfig(config.reader(), SectionQuery{settings.label, settings.filesFromCommandLine}, section);
}

// The source's and the target's buffers. The large ones are asked for in that order, the
// target's only when the source got its own; a stream refused its large buffer goes unbuffered
// and one not asked keeps the default size.
struct StreamBuffers {
    explicit StreamBuffers(BufferSizes sizes) : large(sizes) {}
    BufferSizes large;
    std::unique_ptr<char[]> source{new (std::nothrow) char[large.read]};
    std::unique_ptr<char[]> target{source ? new (std::nothrow) char[large.write + large.spare] : nullptr};
    char unbufferedSource[1];
    char targetFallback[kDefaultBufferSize];

    bool complete() const { return source && target; }
    char* sourceData() { return source ? source.get() : unbufferedSource; }
    std::size_t sourceSize() const { return source ? large.read : sizeof unbufferedSource; }
    char* targetData() { return target ? target.get() : targetFallback; }
    std::size_t targetSize() const { return target ? large.write : source ? 1 : sizeof targetFallback; }
    std::size_t targetSpareRoom() const { return target ? large.spare : 0; }
};

// What a run tells as it goes; with --quiet only its failures and its warnings.
struct Progress {
    bool quiet = false;
    std::string section;  // under --all, the label a warning is told for under --quiet
    void tell(std::string_view text) const {
        if (!quiet) say(text);
    }
    void report(const RunNotes& notes) const { say(quiet ? warningsReport(notes, section) : notesReport(notes)); }
};

// A failure's message, or nothing.
using Failure = std::optional<std::string>;

Failure convertFiles(const Section& section, const std::string& configPath, BufferSizes sizes, const Progress& progress);

// The config file, or why it cannot be opened.
FileHandle openConfig(const std::string& configPath, Failure& failure) {
    FileHandle config(openForReading(configPath));
    if (!config) {
        const int error = errno;
        failure = messageFor(RunProblem::ConfigUnopenable, configPath, systemCause(error), otherCaseNames(configPath));
    }
    return config;
}

// Everything a run for one label does after the banner and before the completion message.
Failure convertSection(const RunSettings& settings, BufferSizes sizes, const Progress& progress) {
    Failure failure;
    FileHandle config = openConfig(settings.configPath, failure);
    if (!config) return failure;
    progress.tell(scanningMessage(settings.configPath, settings.label));
    Section section;
    const ScanOutcome scanned = scanConfigFile(config.get(), settings, section);
    config.reset();
    if (!scanned.succeeded()) return messageFor(*scanned.error, settings.configPath);
    return convertFiles(section, settings.configPath, sizes, progress);
}

// The files of a scanned section: the source read, the display file written and put in place.
// Neither the config file being read nor a source that is no text is ever made a display file.
Failure convertFiles(const Section& section, const std::string& configPath, BufferSizes sizes, const Progress& progress) {
    const std::string& sourcePath = section.sourcePath;
    const std::string& targetPath = section.targetPath;

    // Before any other file: a name like /dev/fd/3 must mean the caller's descriptor, not the
    // source's, and a replacement a stopped run left is finished.
    TargetFile target;
    target.prepare(targetPath);
    if (!namesOneFile(sourcePath)) {
        return messageFor(RunProblem::SourceUnopenable, sourcePath, targetCause(TargetProblem::Wildcard));
    }
    FileHandle sourceFile(openForReading(sourcePath));
    if (!sourceFile) {
        const int error = errno;
        return messageFor(RunProblem::SourceUnopenable, sourcePath, systemCause(error), otherCaseNames(sourcePath));
    }
    std::setvbuf(sourceFile.get(), nullptr, _IONBF, 0);
    if (sameFile(targetPath, configPath)) return messageFor(RunProblem::TargetUnopenable, targetPath, configAsTargetCause());
    if (const TargetProblem problem = target.open(targetPath); problem != TargetProblem::None) {
        return messageFor(RunProblem::TargetUnopenable, targetPath, targetCause(problem));
    }
    tellWhenInterrupted(messageFor(RunProblem::TargetUnwritable, targetPath, targetCause(TargetProblem::WriteFailed, EINTR)));
    // The source's start is read once the target is had, as the conversion's own reads are; the
    // target stays untouched whatever it shows.
    FileSource fileSource(sourceFile.get());
    char start[kSourceLookBytes];
    std::size_t startSize = 0;
    if (!readStart(fileSource, start, startSize)) {
        return messageFor(RunProblem::SourceUnreadable, sourcePath, systemCause(fileSource.error()));
    }
    const SourceLook look = lookAtSourceStart(std::string_view(start, startSize));
    if (look.kind != SourceKind::Text) {
        const RunProblem problem =
            look.kind == SourceKind::DisplayFile ? RunProblem::SourceIsDisplayFile : RunProblem::SourceNotText;
        return messageFor(problem, sourcePath, lookCause(look));
    }

    StreamBuffers buffers(sizes);
    if (!buffers.complete()) progress.tell(kBufferWarning);

    progress.tell(readingMessage(sourcePath, targetPath));

    // The target is not touched before the new display file is whole, so a source that is the
    // target itself is read as it goes. A source with a UTF-16 mark is UTF-16 whatever the
    // section says: it is read as UTF-8.
    PrefixedSource source(std::string_view(start, startSize), fileSource);
    const Utf16Order order = utf16MarkOf(std::string_view(start, startSize));
    Utf16Source utf16(source, order);
    const bool fromUtf16 = order != Utf16Order::None;
    DosTextWriter writer(target.sink(), buffers.targetData(), buffers.targetSize(), buffers.targetSpareRoom());
    const Conversion converted =
        convertSource(fromUtf16 ? static_cast<ByteSource&>(utf16) : source, buffers.sourceData(), buffers.sourceSize(), writer,
                      section, {}, fromUtf16);
    const bool flushed = writer.flush();
    const EndMarkLook endMark = converted.endMarkMet ? bytesAfterEndMark(sourceFile.get()) : EndMarkLook{};
    sourceFile.reset();
    if (converted.outcome == WriteOutcome::SourceUnreadable) {
        return messageFor(RunProblem::SourceUnreadable, sourcePath, systemCause(fileSource.error()));
    }
    const TargetProblem committed = flushed ? target.commit() : TargetProblem::WriteFailed;
    if (committed == TargetProblem::WriteFailed) {
        return messageFor(RunProblem::TargetUnwritable, targetPath, targetCause(committed, target.writeError()));
    }
    if (committed != TargetProblem::None) {
        return messageFor(RunProblem::TargetUnopenable, targetPath, targetCause(committed));
    }

    RunNotes notes;
    notes.blurbWidth = section.display.blurb ? section.display.blurb->size() : 0;
    notes.utf8Sequences = converted.utf8Sequences;
    notes.windows1252Characters = converted.windows1252Characters;
    notes.counts = converted.counts;
    notes.bytesAfterEnd = endMark.after;
    notes.sourceSize = endMark.size;
    notes.sourceEmpty = converted.sourceEmpty;
    notes.maxBlankDroppedAll = section.display.maxBlank < 0 && !converted.sourceEmpty;
    progress.report(notes);
    return std::nullopt;
}

// --all: every section of the config file in turn, each run as for its label alone, in the order
// the labels first appear. The config file is indexed first, then read again a label at a time
// (kConfigIndexed false: DOS, read again from its start for each label): one section is in
// memory at once. A section that fails says so and the others still run; the summary names the
// failed ones.
int convertAllSections(const RunSettings& settings, BufferSizes sizes, Progress progress) {
    Failure failure;
    FileHandle config = openConfig(settings.configPath, failure);
    if (!config) return fail(*failure);
    FailedSections failed;
    const auto take = [&](const std::string& label, const ScanOutcome& outcome, const Section& section) {
        progress.tell(scanningMessage(settings.configPath, label));
        progress.section = label;
        const Failure failure = outcome.succeeded() ? convertFiles(section, settings.configPath, sizes, progress)
                                                    : Failure(messageFor(*outcome.error, settings.configPath));
        if (!failure) return;
        say(progress.quiet ? sectionFailureMessage(label, *failure) : *failure + "\n");
        failed.add(label);
    };
    bool utf16 = false;
    const auto readAt = [&](const ConfigPlace& place, ReaderStep step) { return readConfigAt(config.get(), utf16, place, step); };
    const std::optional<std::size_t> labels = kConfigIndexed ? walkAllSections(readAt, take) : scanEachLabel(config.get(), take);
    if (!labels) return fail(messageFor(ScanError{ScanProblem::Unreadable, {}}, settings.configPath));
    if (*labels == 0) return fail(RunProblem::NoSections, settings.configPath);
    config.reset();
    if (failed.count > 0) return fail(sectionsFailedMessage(failed, *labels));
    progress.tell(kCompletionMessage);
    return 0;
}

// --check: the config file read as --all reads it and reported on, one line a finding, the
// summary last; nothing is converted. Fails when any finding is an error.
int checkConfigFile(const RunSettings& settings) {
    Failure failure;
    FileHandle config = openConfig(settings.configPath, failure);
    if (!config) return fail(*failure);
    const ConfigCheck check = checkConfigOf(config.get(), settings.configPath);
    config.reset();
    if (!check.readable) return fail(messageFor(ScanError{ScanProblem::Unreadable, {}}, settings.configPath));
    if (check.sections == 0) return fail(RunProblem::NoSections, settings.configPath);
    bool errors = false;
    for (const Finding& finding : check.findings) {
        say(findingMessage(finding, settings.configPath));
        errors = errors || isError(finding.kind);
    }
    say(checkSummary(settings.configPath, check));
    return errors ? 1 : 0;
}

// The run as the command line asks, its log (if any) open already.
int runLogged(const Command& command, BufferSizes sizes) {
    const Progress progress{command.quiet, {}};
    progress.tell(bannerText());
    if (command.kind == CommandKind::Usage) return fail(RunProblem::Usage);
    if (command.kind == CommandKind::ConvertAll) return convertAllSections(command.settings, sizes, progress);
    if (command.kind == CommandKind::CheckConfig) {
        return kConfigCheckBuilt ? checkConfigFile(command.settings) : fail(RunProblem::NoConfigCheck);
    }
    if (const Failure failure = convertSection(command.settings, sizes, progress)) return fail(*failure);
    progress.tell(kCompletionMessage);
    return 0;
}
}  // namespace

int runTolmex(const std::vector<std::string>& arguments, BufferSizes sizes) {
    const Command command = parseCommandLine(arguments);
    if (command.kind == CommandKind::ShowHelp) return tell(helpText());
    if (command.kind == CommandKind::ShowVersion) return tell(versionText());
    if (command.logPath.empty()) return runLogged(command, sizes);
    const FileHandle log(openForAppending(command.logPath));
    if (!log) {
        const int error = errno;
        if (!command.quiet) say(bannerText());
        return fail(messageFor(RunProblem::LogUnopenable, command.logPath, systemCause(error)));
    }
    // A log opened first: one that cannot be had stops the run before any other file is touched.
    runLog = log.get();
    const int status = runLogged(command, sizes);
    runLog = nullptr;
    return status;
}

}  // namespace tolmex
