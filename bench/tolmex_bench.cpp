// Whole-program benchmark: tolmex against a plain copy of the same file, other shapes of text
// against prose, tolmex-view's modes, a batch of small runs, instructions per byte under
// callgrind, peak memory for small and large sources, and real texts (bench/texts) of every
// shape on one core beside sed, mawk and the usual pipelines. Other inputs are generated here,
// deterministically. --quick runs small sizes only and checks the outputs, with no timing
// verdict; --writes, --shapes, --viewer, --batch, --instructions, --real and --sections run one part.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/scanner.hpp"
#include "driver/conversion.hpp"
#include "textio/byte_stream.hpp"
#include "textio/utf8_decoder.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

struct Measure {
    double seconds = 0;
    double cpu = 0;  // user and system time of the command and what it waited for
    int status = -1;
};

// Runs a command with stdout sent to `output` (or /dev/null) and stderr to /dev/null.
Measure run(const std::vector<std::string>& command, const std::string& output = "/dev/null") {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    Measure measure;
    measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
    measure.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    measure.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return measure;
}

// A deterministic stream of pseudo-random numbers (the same on every machine).
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::uint32_t below(std::uint32_t bound) { return next() % bound; }
};

const char* const kWords[] = {"the", "board", "callers", "message", "file", "areas", "door", "games", "sysop",
                              "upload", "download", "network", "echo", "mail", "node", "modem", "week", "news",
                              "and", "of", "to", "a", "in", "is", "for", "on", "with", "every", "night", "reorganised"};

// The same kind of words as a modern editor writes them, in UTF-8: accents, dashes, quotes.
const char* const kAccentedWords[] = {"the", "café", "callers", "message", "naïve", "areas", "—", "“games”", "sysop",
                                      "über", "download", "réseau", "echo", "mail", "nœud", "modem", "week", "news",
                                      "and", "of", "to", "à", "in", "is", "for", "on", "with", "every", "night", "…"};

template <std::size_t N>
void appendWordsFrom(const char* const (&words)[N], Random& random, std::string& out, std::size_t length) {
    const std::size_t start = out.size();
    while (out.size() - start < length) {
        if (out.size() > start) out += ' ';
        out += words[random.below(N)];
    }
}

void appendWords(Random& random, std::string& out, std::size_t length) { appendWordsFrom(kWords, random, out, length); }

// Ordinary prose: paragraphs of lines filled to 60-76 columns with a shorter last line, about
// one line in ten left unwrapped (80-250 characters), an empty line between paragraphs and now
// and then a run of them.
template <void (*Append)(Random&, std::string&, std::size_t)>
void paragraph(Random& random, std::string& out) {
    const std::uint32_t lines = 2 + random.below(7);
    for (std::uint32_t line = 0; line < lines; ++line) {
        std::size_t length = 60 + random.below(17);
        if (random.below(10) == 0) {
            length = 80 + random.below(171);
        } else if (line + 1 == lines) {
            length = 10 + random.below(60);
        }
        const std::size_t start = out.size();
        Append(random, out, length);
        std::size_t end = std::min(out.size(), start + length);
        // Never inside a UTF-8 sequence.
        while (end > start && end < out.size() && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
        out.resize(end);
        out += '\n';
    }
    out.append(random.below(8) == 0 ? 2 + random.below(3) : 1, '\n');
}

void appendAccented(Random& random, std::string& out, std::size_t length) {
    appendWordsFrom(kAccentedWords, random, out, length);
}

void proseLine(Random& random, std::string& out) { paragraph<appendWords>(random, out); }
void accentedLine(Random& random, std::string& out) { paragraph<appendAccented>(random, out); }

void longLine(Random& random, std::string& out) {
    const std::size_t start = out.size();
    appendWords(random, out, 300);
    out.resize(start + 300);
    out += '\n';
}

void emptyLine(Random&, std::string& out) { out += '\n'; }

// A row of a table aligned with tabs: five columns of one or two words.
void tabbedLine(Random& random, std::string& out) {
    for (int column = 0; column < 5; ++column) {
        if (column > 0) out += '\t';
        appendWords(random, out, 6 + column % 3 * 4);
    }
    out += '\n';
}

// A table's text with each tab made the spaces to the next multiple of 8 from its line's start.
std::string expandedTabs(const std::string& text) {
    std::string expanded;
    std::size_t column = 0;
    for (const char byte : text) {
        if (byte == '\t') {
            const std::size_t spaces = 8 - column % 8;
            expanded.append(spaces, ' ');
            column += spaces;
            continue;
        }
        expanded += byte;
        column = byte == '\n' ? 0 : column + 1;
    }
    return expanded;
}

// UTF-8 text as the PC bytes tolmex makes of it.
std::string decodedToPc(const std::string& text) {
    tolmex::CharsetCounts counts;
    return tolmex::decodeUtf8Text(text, counts);
}

// Writes `size` bytes of generated lines to `path`.
void generate(const fs::path& path, std::uint64_t size, void (*line)(Random&, std::string&)) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    Random random;
    std::string chunk;
    std::uint64_t written = 0;
    while (written < size) {
        chunk.clear();
        while (chunk.size() < kMiB) line(random, chunk);
        const std::uint64_t take = std::min<std::uint64_t>(chunk.size(), size - written);
        file.write(chunk.data(), static_cast<std::streamsize>(take));
        written += take;
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The three sources whose outputs and memory are checked, with the config section for each.
struct SourceKind {
    const char* name;
    void (*line)(Random&, std::string&);
    const char* label;
};
const SourceKind kSourceKinds[] = {{"prose", proseLine, "prose"},
                                   {"300-character lines", longLine, "prose"},
                                   {"empty lines, MAXBLANK 1", emptyLine, "blank"}};
// The UTF-8 path: the same prose, and prose with accents, under CHARSET UTF-8.
const SourceKind kCharsetKinds[] = {{"prose, CHARSET UTF-8", proseLine, "utf8"},
                                    {"accented prose, CHARSET UTF-8", accentedLine, "utf8"}};
// Other shapes a board's bulletins have.
const SourceKind kShapeKinds[] = {{"prose under NOCODES", proseLine, "nocodes"},
                                  {"a table with tabs, TABS 8", tabbedLine, "tabs"},
                                  {"empty lines, MAXBLANK 1", emptyLine, "blank"}};

const char* const kConfig =
    "BEGIN tolmex\n"
    "START prose\nTEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nBLURBTEXT The board weekly\nMAXBLANK 2\nSTOP prose\n"
    "START blank\nTEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nMAXBLANK 1\nSTOP blank\n"
    "START nocodes\nTEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nBLURBTEXT The board weekly\nMAXBLANK 2\nNOCODES\nSTOP nocodes\n"
    "START tabs\nTEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nTABS 8\nSTOP tabs\n"
    "START utf8\nTEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nBLURBTEXT The board weekly\nMAXBLANK 2\nCHARSET UTF-8\n"
    "STOP utf8\n"
    "START pc\nTEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nBLURBTEXT The board weekly\nMAXBLANK 2\nCHARSET CP437\nSTOP pc\n"
    "START reflow\nTEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nBLURBTEXT The board weekly\nMAXBLANK 2\nREFLOW\nSTOP reflow\n"
    "START tabsutf8\nTEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\nTABS 8\nCHARSET UTF-8\nSTOP tabsutf8\n"
    "END tolmex\n";

struct Bench {
    std::string tolmex;
    fs::path work;
    int failures = 0;

    Measure convert(const fs::path& source, const std::string& label, const std::string& target = "") {
        const std::string out = target.empty() ? (work / "out.bbs").string() : target;
        return run({tolmex, source.string(), out, label, (work / "bench.cfg").string()});
    }
    // A command run under the small peak-memory helper; returns the peak in KiB, -1 on failure.
    long peakOf(std::vector<std::string> command) {
        const fs::path report = work / "peak.txt";
        command.insert(command.begin(), {TOLMEX_PEAK_MEMORY, report.string()});
        run(command);
        long peak = -1;
        int status = -1;
        std::istringstream(readFile(report)) >> peak >> status;
        return status == 0 ? peak : -1;
    }
    // The least of three runs: the peak also holds pages that a run happens to touch or not.
    long peakOf(const fs::path& source, const std::string& label) {
        long least = -1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const long peak = peakOf({tolmex, source.string(), "/dev/null", label, (work / "bench.cfg").string()});
            if (peak < 0) return -1;
            least = least < 0 ? peak : std::min(least, peak);
        }
        return least;
    }
    void check(bool ok, const std::string& what) {
        std::printf("  %-58s %s\n", what.c_str(), ok ? "ok" : "FAILED");
        if (!ok) ++failures;
    }
};

// The display file converted in this process through small buffers and every line shaped: an
// independent check of the binary's fast paths.
std::string convertThroughSmallBuffers(const std::string& config, const std::string& label, const std::string& source) {
    const auto converted = tolmex::convertInMemory(config, label, source, tolmex::BufferSizes{3, 5}, tolmex::WriteOptions{false});
    return converted ? converted->bytes : "<config error>";
}

void checkOutputs(Bench& bench, std::uint64_t size) {
    std::printf("Outputs\n");
    const fs::path source = bench.work / "check.txt";
    std::vector<SourceKind> kinds(std::begin(kSourceKinds), std::end(kSourceKinds));
    kinds.insert(kinds.end(), std::begin(kCharsetKinds), std::end(kCharsetKinds));
    kinds.insert(kinds.end(), std::begin(kShapeKinds), std::end(kShapeKinds));
    for (const SourceKind& kind : kinds) {
        generate(source, size, kind.line);
        const Measure measure = bench.convert(source, kind.label);
        const std::string expected = convertThroughSmallBuffers(kConfig, kind.label, readFile(source));
        bench.check(measure.status == 0 && readFile(bench.work / "out.bbs") == expected,
                    std::string(kind.name) + ": binary matches the small-buffer conversion");
    }
    const fs::path root = TOLMEX_SOURCE_DIR;
    const Measure example = run({bench.tolmex, (root / "examples/news.txt").string(), (bench.work / "news.bbs").string(),
                                 "weekly", (root / "examples/tolmex.cfg").string()});
    bench.check(example.status == 0 && readFile(bench.work / "news.bbs") == readFile(root / "tests/golden/news.bbs"),
                "bundled example matches tests/golden/news.bbs");
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median over `count` pairs of timed(true) / timed(false), run in turns so that neither
// always goes first.
template <typename Timed>
double medianPairedRatio(int count, Timed timed) {
    std::vector<double> pairs;
    for (int pair = 0; pair < count; ++pair) {
        const bool wantedFirst = pair % 2 != 0;
        const double first = timed(wantedFirst), second = timed(!wantedFirst);
        pairs.push_back(wantedFirst ? first / second : second / first);
    }
    return median(pairs);
}

// One buffer size, runs interleaved: the floor, tolmex, `cat` and `dd` with the same block size
// take turns, in a rotating order, on new targets (removed before each run, untimed) and on
// existing ones. Prints the medians of the paired ratios.
// tolmex, reading 24,576 bytes at a time and writing `buffer` bytes at a time, against the floor
// doing the same, against cat, and against dd copying in blocks of 1 MiB (a plain copy: the
// ceiling that writing sets), as medians of paired ratios over interleaved runs.
void compareAtWriteSize(Bench& bench, const fs::path& source, std::size_t buffer, int count, std::uint64_t size) {
    const std::string reads = "24576";
    const std::string writes = std::to_string(buffer);
    const std::string out = (bench.work / "out.bbs").string();
    const std::string floorOut = (bench.work / "floor.bbs").string();
    const std::string copy = (bench.work / "copy.txt").string();
    const std::string dd = (bench.work / "dd.txt").string();
    for (const bool fresh : {true, false}) {
        std::vector<double> toFloor, toCat, toDd, speeds;
        for (int pair = 0; pair < count; ++pair) {
            double seconds[4] = {};
            for (int turn = 0; turn < 4; ++turn) {
                const int which = (turn + pair) % 4;
                const std::string target = which == 0 ? out : which == 1 ? floorOut : which == 2 ? copy : dd;
                if (fresh) fs::remove(target);
                Measure measure;
                if (which == 0) {
                    measure = run({TOLMEX_SIZED, reads, writes, source.string(), out, "prose", (bench.work / "bench.cfg").string()});
                }
                if (which == 1) measure = run({TOLMEX_FLOOR, source.string(), floorOut, reads, writes});
                if (which == 2) measure = run({"cat", source.string()}, copy);
                if (which == 3) measure = run({"dd", "if=" + source.string(), "of=" + dd, "bs=1M"}, "/dev/null");
                bench.failures += measure.status != 0;
                seconds[which] = measure.seconds;
            }
            toFloor.push_back(seconds[0] / seconds[1]);
            toCat.push_back(seconds[0] / seconds[2]);
            toDd.push_back(seconds[0] / seconds[3]);
            speeds.push_back(static_cast<double>(size) / kMiB / seconds[0]);
        }
        std::printf("  %7s writes, %s targets: tolmex / floor %.2f, tolmex / cat %.2f, tolmex / dd bs=1M %.2f; tolmex %.0f MiB/s\n",
                    buffer >= kMiB ? (std::to_string(buffer / kMiB) + " MiB").c_str() : (std::to_string(buffer / 1024) + " KiB").c_str(),
                    fresh ? "new" : "existing", median(toFloor), median(toCat), median(toDd), median(speeds));
    }
    for (const std::string& name : {out, floorOut, copy, dd}) fs::remove(name);
}

void throughput(Bench& bench, std::uint64_t size, int count) {
    std::printf("Throughput: %llu MiB of prose, TEXTCOLOR WHITE_ON_BLUE, medians of %d interleaved runs each\n",
                static_cast<unsigned long long>(size / kMiB), count);
    const fs::path source = bench.work / "prose.txt";
    generate(source, size, proseLine);
    for (const std::size_t buffer : {std::size_t{24576}, std::size_t{128 * 1024}, std::size_t{256 * 1024}, std::size_t{kMiB}}) {
        compareAtWriteSize(bench, source, buffer, count, size);
    }
    std::printf("  the same ASCII prose under CHARSET UTF-8 against the default path, to /dev/null:\n");
    std::vector<double> ratios;
    for (int pair = 0; pair < count; ++pair) {
        const Measure plain = bench.convert(source, "prose", "/dev/null");
        const Measure decoded = bench.convert(source, "utf8", "/dev/null");
        bench.failures += plain.status != 0 || decoded.status != 0;
        ratios.push_back(decoded.seconds / plain.seconds);
    }
    std::printf("    median ratio UTF-8 / default: %.2f\n", median(ratios));
    fs::remove(source);
}

// Each other shape of text against prose of the same size, medians of paired ratios over
// interleaved runs: to /dev/null, where only the conversion is timed, and to a new file.
void shapes(Bench& bench, std::uint64_t size, int count) {
    std::printf("Shapes: %llu MiB each, wall time against prose, medians of %d interleaved runs\n",
                static_cast<unsigned long long>(size / kMiB), count);
    const fs::path prose = bench.work / "shape-prose.txt", source = bench.work / "shape.txt";
    const std::string file = (bench.work / "shape.bbs").string();
    generate(prose, size, proseLine);
    std::vector<SourceKind> kinds(std::begin(kShapeKinds), std::end(kShapeKinds));
    kinds.push_back(kCharsetKinds[1]);
    for (const SourceKind& shape : kinds) {
        generate(source, size, shape.line);
        double ratios[2] = {};
        for (const int toFile : {0, 1}) {
            const std::string target = toFile != 0 ? file : "/dev/null";
            const auto timed = [&](bool isShape) {
                if (toFile != 0) fs::remove(file);
                const Measure measure = bench.convert(isShape ? source : prose, isShape ? shape.label : "prose", target);
                bench.failures += measure.status != 0;
                return measure.seconds;
            };
            ratios[toFile] = medianPairedRatio(count, timed);
        }
        std::printf("  %-32s %.2f times prose to /dev/null, %.2f to a new file\n", shape.name, ratios[0], ratios[1]);
    }
    // What the rest of the conversion costs on two of them: the same display files made from
    // text that needs no cleaning, the table's tabs already spaces and the accented prose
    // already PC bytes.
    std::printf("  the same display files from text that needs no tab cleaning or decoding:\n");
    const struct {
        const char* name;
        void (*line)(Random&, std::string&);
        const char* label;
        std::string (*prepare)(const std::string&);
        const char* preparedLabel;
    } prepared[] = {{"the table, its tabs as spaces", tabbedLine, "tabs", expandedTabs, "tabs"},
                    {"accented prose as PC bytes", accentedLine, "utf8", decodedToPc, "pc"}};
    for (const auto& kind : prepared) {
        generate(source, size, kind.line);
        const fs::path preparedSource = bench.work / "prepared.txt";
        std::ofstream(preparedSource, std::ios::binary | std::ios::trunc) << kind.prepare(readFile(source));
        const std::string fromShape = (bench.work / "from-shape.bbs").string();
        bench.failures += bench.convert(source, kind.label, fromShape).status != 0;
        bench.failures += bench.convert(preparedSource, kind.preparedLabel, file).status != 0;
        if (readFile(fromShape) != readFile(file)) {
            std::printf("    %s: NOT the same display file\n", kind.name);
            ++bench.failures;
        }
        fs::remove(fromShape);
        const double ratio = medianPairedRatio(count, [&](bool isPrepared) {
            const Measure measure = bench.convert(isPrepared ? preparedSource : prose, isPrepared ? kind.preparedLabel : "prose", "/dev/null");
            bench.failures += measure.status != 0;
            return measure.seconds;
        });
        std::printf("    %-30s %.2f times prose to /dev/null\n", kind.name, ratio);
        fs::remove(preparedSource);
    }
    for (const fs::path& name : {prose, source, fs::path(file)}) fs::remove(name);
}

// tolmex-view in each mode over a display file of the benchmark's prose: medians of `count`
// runs, output to /dev/null. --check's status is 1 where it finds a problem; any other fails.
void viewer(Bench& bench, std::uint64_t size, int count) {
    const fs::path source = bench.work / "viewer.txt", display = bench.work / "viewer.bbs";
    generate(source, size, proseLine);
    bench.failures += bench.convert(source, "prose", display.string()).status != 0;
    fs::remove(source);
    const double mib = static_cast<double>(fs::file_size(display)) / kMiB;
    std::printf("tolmex-view over a %.0f MiB display file, medians of %d runs\n", mib, count);
    const std::vector<std::vector<std::string>> modes = {{"--check"}, {"--all"}, {"--all", "--plain"}, {"--html", "/dev/null"}};
    for (const std::vector<std::string>& mode : modes) {
        std::vector<std::string> command = {TOLMEX_VIEW_BINARY};
        command.insert(command.end(), mode.begin(), mode.end());
        command.push_back(display.string());
        std::vector<double> seconds;
        for (int i = 0; i < count; ++i) {
            const Measure measure = run(command);
            bench.failures += measure.status != 0 && measure.status != 1;
            seconds.push_back(measure.seconds);
        }
        std::string name;
        for (const std::string& part : mode) name += (name.empty() ? "" : " ") + (part == "/dev/null" ? std::string("PAGE") : part);
        std::printf("  %-16s %6.2f s, %5.0f MiB/s\n", name.c_str(), median(seconds), mib / median(seconds));
    }
    fs::remove(display);
}

bool valgrindFound() { return run({"valgrind", "--version"}).status == 0; }

// Instructions a command executes under callgrind (0 when it failed).
unsigned long long instructionsOf(Bench& bench, std::vector<std::string> command) {
    const fs::path profile = bench.work / "callgrind.out";
    command.insert(command.begin(), {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile.string()});
    const Measure measure = run(command);
    std::istringstream lines(readFile(profile));
    unsigned long long total = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) total = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    if (measure.status != 0) total = 0;
    bench.failures += total == 0;
    return total;
}

// Instructions per input byte under callgrind: the default path, the UTF-8 path, the floor.
void instructions(Bench& bench, std::uint64_t size) {
    if (!valgrindFound()) {
        std::printf("Instructions: valgrind not found, skipped\n");
        return;
    }
    std::printf("Instructions (callgrind, %llu MiB each)\n", static_cast<unsigned long long>(size / kMiB));
    const fs::path source = bench.work / "slice.txt";
    double perByte[4] = {};
    const SourceKind kinds[] = {kSourceKinds[0], kCharsetKinds[0], kCharsetKinds[1], {"the floor, 24 KiB buffers", proseLine, ""}};
    for (std::size_t i = 0; i < 4; ++i) {
        generate(source, size, kinds[i].line);
        const unsigned long long total =
            i < 3 ? instructionsOf(bench, {bench.tolmex, source.string(), (bench.work / "out.bbs").string(), kinds[i].label,
                                           (bench.work / "bench.cfg").string()})
                  : instructionsOf(bench, {TOLMEX_FLOOR, source.string(), (bench.work / "floor.bbs").string(), "24576"});
        perByte[i] = static_cast<double>(total) / static_cast<double>(size);
        std::printf("  %-32s %llu, %.2f per input byte\n", kinds[i].name, total, perByte[i]);
    }
    std::printf("  UTF-8 path on ASCII prose / default path: %.2f; tolmex / floor: %.2f\n", perByte[1] / perByte[0],
                perByte[0] / perByte[3]);
    // What every run costs whatever its size: loading, the config, the target's set-up.
    generate(source, 0, proseLine);
    const unsigned long long fixed = instructionsOf(
        bench, {bench.tolmex, source.string(), (bench.work / "out.bbs").string(), "prose", (bench.work / "bench.cfg").string()});
    std::printf("  an empty source (start-up and exit) %llu; prose without it: %.2f per input byte\n", fixed,
                perByte[0] - static_cast<double>(fixed) / static_cast<double>(size));
    // Other shapes of text, each against prose.
    for (const SourceKind& shape : kShapeKinds) {
        generate(source, size, shape.line);
        const unsigned long long total = instructionsOf(
            bench, {bench.tolmex, source.string(), (bench.work / "out.bbs").string(), shape.label, (bench.work / "bench.cfg").string()});
        const double byte = static_cast<double>(total) / static_cast<double>(size);
        std::printf("  %-32s %llu, %.2f per input byte, %.2f times prose\n", shape.name, total, byte, byte / perByte[0]);
    }
    fs::remove(source);
}

void memory(Bench& bench, std::uint64_t small, std::uint64_t large) {
    std::printf("Peak resident memory, %llu MiB against %llu MiB\n", static_cast<unsigned long long>(small / kMiB),
                static_cast<unsigned long long>(large / kMiB));
    const fs::path source = bench.work / "memory.txt";
    for (const SourceKind& kind : kSourceKinds) {
        generate(source, small, kind.line);
        const long small = bench.peakOf(source, kind.label);
        generate(source, large, kind.line);
        const long big = bench.peakOf(source, kind.label);
        bench.failures += small < 0 || big < 0;
        std::printf("  %-26s %6ld KiB  %6ld KiB  difference %ld KiB\n", kind.name, small, big, big - small);
    }
    // The viewer streams too: its --check over a small and a large display file.
    const fs::path display = bench.work / "memory.bbs";
    long viewerPeaks[2] = {};
    for (int size = 0; size < 2; ++size) {
        generate(source, size == 0 ? 1024 : large / 5, proseLine);
        bench.convert(source, "prose", display.string());
        viewerPeaks[size] = bench.peakOf({TOLMEX_VIEW_BINARY, "--check", display.string()});
        if (size == 1) std::printf("  tolmex-view --check, 1 KiB against a %llu MiB display file:\n", static_cast<unsigned long long>(fs::file_size(display) / kMiB));
    }
    bench.failures += viewerPeaks[0] < 0 || viewerPeaks[1] < 0;
    std::printf("  %-26s %6ld KiB  %6ld KiB  difference %ld KiB\n", "display file", viewerPeaks[0], viewerPeaks[1],
                viewerPeaks[1] - viewerPeaks[0]);
    fs::remove(display);
    fs::remove(source);
}

// --all over configs of more and more sections, each its own small bulletin and target in one
// folder: the time per section stays flat when the run is linear in the config.
void allSections(Bench& bench, const std::vector<int>& counts) {
    std::printf("tolmex --all, one small bulletin per section, every target in one folder\n");
    double first = 0;
    for (const int count : counts) {
        const fs::path folder = bench.work / fs::path("all").concat(std::to_string(count));
        fs::create_directories(folder);
        std::ofstream(folder / "in.txt") << "a line of the bulletin\nand another\n";
        {
            std::ofstream config(folder / "all.cfg");
            config << "BEGIN tolmex\n";
            for (int i = 0; i < count; ++i) {
                config << "START s" << i << "\nSOURCE " << (folder / "in.txt").string() << "\nTARGET " << folder.string() << "/s"
                       << i << ".bbs\nNOCOLOR\nSTOP s" << i << "\n";
            }
            config << "END tolmex\n";
        }
        const Measure measure = run({bench.tolmex, "--all", (folder / "all.cfg").string()});
        const bool written = measure.status == 0 && fs::exists(fs::path(folder.string() + "/s" + std::to_string(count - 1) + ".bbs"));
        if (!written) ++bench.failures;
        const double perSection = measure.seconds / count;
        if (first == 0) first = perSection;
        std::printf("  %7d sections: %7.2f s, %6.1f us a section, %.2f times the first's%s\n", count, measure.seconds,
                    perSection * 1e6, perSection / first, written ? "" : " FAILED");
        fs::remove_all(folder);
    }
}

// --all's own cost as the config grows: sections that share one bulletin and one target (so that
// the files stay few), then sections that all lack their STOP (so that none converts). Memory
// stays flat and the time per section too when the walk over the config is linear.
void configScale(Bench& bench, const std::vector<int>& stopped, const std::vector<int>& unstopped) {
    std::printf("tolmex --all as the config grows: peak memory and time per section\n");
    const fs::path config = bench.work / "scale.cfg";
    std::ofstream(bench.work / "in.txt") << "a line of the bulletin\n";
    double first = 0;
    for (const bool stops : {true, false}) {
        first = 0;
        for (const int count : stops ? stopped : unstopped) {
            {
                std::ofstream out(config);
                out << "BEGIN tolmex\n";
                for (int i = 0; i < count; ++i) {
                    out << "START s" << i << "\nSOURCE " << (bench.work / "in.txt").string() << "\nTARGET "
                        << (bench.work / "one.bbs").string() << "\nNOCOLOR\n";
                    if (stops) out << "STOP s" << i << "\n";
                }
                out << "END tolmex\n";
            }
            const fs::path report = bench.work / "peak.txt";
            const Measure measure = run({TOLMEX_PEAK_MEMORY, report.string(), bench.tolmex, "-q", "--all", config.string()});
            long peak = -1;
            int status = -1;
            std::istringstream(readFile(report)) >> peak >> status;
            const bool ok = peak > 0 && status == (stops ? 0 : 1);
            bench.failures += !ok;
            const double perSection = measure.seconds / count;
            if (first == 0) first = perSection;
            std::printf("  %8d sections%s: %6ld KiB, %8.2f s, %7.2f us a section, %.2f times the first's%s\n", count,
                        stops ? "" : " without STOP", peak, measure.seconds, perSection * 1e6, perSection / first,
                        ok ? "" : " FAILED");
        }
    }
    fs::remove(config);
}

// A batch of small bulletins, one run each, as a nightly job converts them: the time of a run is
// mostly start-up. tolmex against the floor built the same way, in an empty folder and in one of
// 5,000 files (no run may read the whole folder), as the median of interleaved rounds.
// "b7.txt": built by appending (GCC 12 warns wrongly of a "+" chain of temporaries here).
std::string numberedName(const char* prefix, int number, const char* suffix) {
    std::string name = prefix;
    name += std::to_string(number);
    name += suffix;
    return name;
}

void batch(Bench& bench, int runs, int rounds, bool countInstructions) {
    std::printf("Batch: %d runs on 4 KiB files each, medians of %d interleaved rounds\n", runs, rounds);
    const fs::path sources = bench.work / "batch-sources";
    fs::create_directories(sources);
    for (int i = 0; i < runs; ++i) generate(sources / numberedName("b", i, ".txt"), 4096, proseLine);
    const fs::path empty = bench.work / "batch-empty", crowded = bench.work / "batch-crowded";
    fs::create_directories(empty);
    fs::create_directories(crowded);
    for (int i = 0; i < 5000; ++i) std::ofstream(crowded / numberedName("other", i, ".bbs")) << "x";
    const auto timeOf = [&](bool floor, const fs::path& folder) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i) {
            const std::string source = (sources / numberedName("b", i, ".txt")).string();
            const std::string target = (folder / numberedName("b", i, ".bbs")).string();
            const Measure measure = floor ? run({TOLMEX_FLOOR, source, target, "24576"})
                                          : run({bench.tolmex, source, target, "prose", (bench.work / "bench.cfg").string()});
            bench.failures += measure.status != 0;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> tolmexEmpty, floorEmpty, tolmexCrowded;
    for (int round = 0; round < rounds; ++round) {
        tolmexEmpty.push_back(timeOf(false, empty));
        floorEmpty.push_back(timeOf(true, empty));
        tolmexCrowded.push_back(timeOf(false, crowded));
    }
    const double t = median(tolmexEmpty), f = median(floorEmpty), c = median(tolmexCrowded);
    std::printf("  tolmex %.3f s, the floor %.3f s: tolmex / floor %.2f\n", t, f, t / f);
    std::printf("  tolmex among 5,000 other files %.3f s: %.2f times the empty folder's\n", c, c / t);
    if (countInstructions && valgrindFound()) {
        const std::string source = (sources / "b0.txt").string();
        const unsigned long long one = instructionsOf(
            bench, {bench.tolmex, source, (empty / "b0.bbs").string(), "prose", (bench.work / "bench.cfg").string()});
        std::printf("  one run on 4 KiB under callgrind: %llu instructions\n", one);
    }
    fs::remove_all(sources);
    fs::remove_all(empty);
    fs::remove_all(crowded);
}


// Real text: a file of bench/texts repeated to `size` bytes, cut at a line end.
std::string repeated(const std::string& text, std::uint64_t size) {
    std::string out;
    out.reserve(size + text.size());
    while (out.size() < size) out += text;
    const std::size_t end = out.rfind('\n', size);
    out.resize(end == std::string::npos ? size : end + 1);
    return out;
}

std::string textOf(const char* name) { return readFile(fs::path(TOLMEX_SOURCE_DIR) / "bench/texts" / name); }

// Each line of `text` made by `change`.
template <typename Change>
std::string eachLine(const std::string& text, Change change) {
    std::string out;
    std::size_t at = 0, line = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1);
        change(out, std::string_view(text).substr(at, end + 1 - at), line++);
        at = end + 1;
    }
    return out;
}

// A shape of a real bulletin: its source (texts of bench/texts, one after another, repeated to
// size; or, where the texts alone are not the shape, made by `source`), the section that
// converts it, the pipeline a sysop would otherwise use for it (sh, reading "$1" and writing
// "$2"), and the instructions per input byte it should stay within (times prose's where
// `timesProse`).
struct RealShape {
    const char* name;
    std::array<const char*, 4> texts;
    std::string (*source)(std::uint64_t size);
    const char* label;
    const char* pipeline;
    double most;
    bool timesProse;
};

constexpr const char* kToCrLf = "sed 's/$/\\r/'";
// The pipelines a sysop would use instead, each reading "$1" and writing "$2".
constexpr const char* kIconvThenSed = "iconv -c -f UTF-8 -t CP437//TRANSLIT \"$1\" | sed 's/$/\\r/' > \"$2\"";
constexpr const char* kTrThenSed = "tr -d '\\001-\\010\\013\\016-\\037' < \"$1\" | sed 's/$/\\r/' > \"$2\"";
constexpr const char* kExpandThenSed = "expand -t 8 \"$1\" | sed 's/$/\\r/' > \"$2\"";
const RealShape kRealShapes[] = {
    {"prose", {"prose.txt"}, nullptr, "prose", nullptr, 2.3, false},
    {"prose, one UTF-8 character, no CHARSET", {},
     [](std::uint64_t n) { return "Caf\xC3\xA9\n" + repeated(textOf("prose.txt"), n - 6); }, "prose", nullptr, 1.2, true},
    {"prose under NOCODES", {"prose.txt"}, nullptr, "nocodes", kTrThenSed, 3.0, false},
    {"NOCODES, a code every 40 lines", {},
     [](std::uint64_t n) {
         return repeated(eachLine(textOf("prose.txt"),
                                  [](std::string& out, std::string_view line, std::size_t i) {
                                      if (i % 40 == 0) out += '\x01';
                                      out += line;
                                  }),
                         n);
     },
     "nocodes", kTrThenSed, 4.0, false},
    {"ASCII prose under CHARSET UTF-8", {"prose.txt"}, nullptr, "utf8", kIconvThenSed, 1.4, true},
    {"German, French, Polish, Czech (UTF-8)", {"de.txt", "fr.txt", "pl.txt", "cs.txt"}, nullptr, "utf8",
     kIconvThenSed, 7.0, false},
    {"Vietnamese (UTF-8)", {"vi.txt"}, nullptr, "utf8", kIconvThenSed, 12.0, false},
    {"Cyrillic (UTF-8)", {"ru.txt"}, nullptr, "utf8", kIconvThenSed, 12.0, false},
    {"Greek (UTF-8)", {"el.txt"}, nullptr, "utf8", kIconvThenSed, 12.0, false},
    {"emoji (UTF-8)", {"emoji.txt"}, nullptr, "utf8", kIconvThenSed, 12.0, false},
    {"CP437 art under CHARSET UTF-8", {"cp437_art.txt"}, nullptr, "utf8", kIconvThenSed, 12.0, false},
    {"prose under REFLOW", {"prose.txt"}, nullptr, "reflow",
     "fmt -w 79 \"$1\" | sed 's/$/\\r/' > \"$2\"", 4.0, false},
    {"a table, TABS 8", {"table.txt"}, nullptr, "tabs", kExpandThenSed, 6.5, false},
    {"a table with accented rows, TABS 8, UTF-8", {"accented_table.txt"}, nullptr, "tabsutf8",
     "expand -t 8 \"$1\" | iconv -c -f UTF-8 -t CP437//TRANSLIT | sed 's/$/\\r/' > \"$2\"", 8.0, false},
    {"empty lines, MAXBLANK 1", {}, [](std::uint64_t n) { return std::string(n, '\n'); }, "blank", "cat -s \"$1\" | sed 's/$/\\r/' > \"$2\"",
     1.0, false},
    {"lines of tabs only, TABS 8", {}, [](std::uint64_t n) { return repeated("\t\t\t\n", n); }, "tabs",
     kExpandThenSed, 4.0, false},
    {"lines of blanks only", {}, [](std::uint64_t n) { return repeated("                \n", n); }, "prose", nullptr, 4.0, false},
    {"prose with CR-only line ends", {},
     [](std::uint64_t n) {
         std::string text = repeated(textOf("prose.txt"), n);
         std::replace(text.begin(), text.end(), '\n', '\r');
         return text;
     },
     "prose", "tr '\\r' '\\n' < \"$1\" | sed 's/$/\\r/' > \"$2\"", 4.0, false},
    {"a form feed on every line", {},
     [](std::uint64_t n) {
         return repeated(eachLine(textOf("prose.txt"),
                                  [](std::string& out, std::string_view line, std::size_t) {
                                      out += '\x0C';
                                      out += line;
                                  }),
                         n);
     },
     "prose", "tr -d '\\f' < \"$1\" | sed 's/$/\\r/' > \"$2\"", 4.0, false},
};

std::string sourceOf(const RealShape& shape, std::uint64_t size) {
    if (shape.source != nullptr) return shape.source(size);
    std::string texts;
    for (const char* text : shape.texts) {
        if (text != nullptr) texts += textOf(text);
    }
    return repeated(texts, size);
}

// The least of `count` runs' wall and CPU times.
Measure leastOf(int count, const std::function<Measure()>& once) {
    Measure least;
    for (int i = 0; i < count; ++i) {
        const Measure measure = once();
        if (measure.status != 0) return measure;
        if (i == 0 || measure.seconds < least.seconds) least.seconds = measure.seconds;
        if (i == 0 || measure.cpu < least.cpu) least.cpu = measure.cpu;
        least.status = 0;
    }
    return least;
}

// Every real shape on one core: instructions per input byte under callgrind against its
// limit, CPU time against prose's (at most 2.5 times), and wall time beside the floor, sed,
// mawk and the shape's own pipeline, least of `count` runs each.
void realShapes(Bench& bench, std::uint64_t countedSize, std::uint64_t timedSize, int count) {
    // The first core this process may use, for it and every command it starts.
    cpu_set_t allowed, one;
    CPU_ZERO(&one);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        int core = 0;
        while (core < CPU_SETSIZE - 1 && !CPU_ISSET(core, &allowed)) ++core;
        CPU_SET(core, &one);
        ::sched_setaffinity(0, sizeof one, &one);
    }
    const bool counting = countedSize > 0 && valgrindFound();
    std::printf("Real shapes on one core: instructions per input byte (callgrind, %llu MiB)%s; seconds for %llu MiB, least of %d\n",
                static_cast<unsigned long long>(countedSize / kMiB), counting ? "" : " skipped, no valgrind",
                static_cast<unsigned long long>(timedSize / kMiB), count);
    const fs::path source = bench.work / "real.txt";
    const std::string out = (bench.work / "real.bbs").string(), config = (bench.work / "bench.cfg").string();
    double prosePerByte = 0, proseCpu = 0;
    for (const RealShape& shape : kRealShapes) {
        double perByte = 0;
        if (counting) {
            std::ofstream(source, std::ios::binary | std::ios::trunc) << sourceOf(shape, countedSize);
            perByte = static_cast<double>(instructionsOf(bench, {bench.tolmex, source.string(), out, shape.label, config})) /
                      static_cast<double>(countedSize);
        }
        std::ofstream(source, std::ios::binary | std::ios::trunc) << sourceOf(shape, timedSize);
        const auto timed = [&](std::vector<std::string> command) { return leastOf(count, [&] { return run(command); }); };
        const auto piped = [&](const std::string& pipeline) { return timed({"sh", "-c", pipeline, "sh", source.string(), out}); };
        const Measure tolmex = timed({bench.tolmex, source.string(), out, shape.label, config});
        const Measure floor = timed({TOLMEX_FLOOR, source.string(), out, "24576"});
        const Measure sed = piped(std::string(kToCrLf) + " \"$1\" > \"$2\"");
        const Measure mawk = piped("mawk '{ printf \"%s\\r\\n\", $0 }' \"$1\" > \"$2\"");
        const Measure own = shape.pipeline != nullptr ? piped(shape.pipeline) : Measure{0, 0, 0};
        bench.failures += tolmex.status != 0;
        if (prosePerByte == 0) {
            prosePerByte = perByte;
            proseCpu = tolmex.cpu;
        }
        const double limit = shape.timesProse ? shape.most * prosePerByte : shape.most;
        const bool ahead = tolmex.seconds < sed.seconds && tolmex.seconds < mawk.seconds && (shape.pipeline == nullptr || tolmex.seconds < own.seconds);
        std::printf("  %-42s %5.2f (at most %5.2f%s)  cpu %.3f s, %.2f x prose  tolmex %.3f  floor %.3f  sed %.3f  mawk %.3f",
                    shape.name, perByte, limit, counting && perByte > limit ? " PAST IT" : "", tolmex.cpu,
                    proseCpu > 0 ? tolmex.cpu / proseCpu : 0.0, tolmex.seconds, floor.seconds, sed.seconds, mawk.seconds);
        if (shape.pipeline != nullptr) std::printf("  its pipeline %.3f", own.seconds);
        std::printf("  %s\n", ahead ? "ahead" : "NOT AHEAD");
    }
    fs::remove(source);
    fs::remove(out);
}
}  // namespace

int main(int argc, char** argv) {
    // --generate MiB PATH [tabbed|accented]: writes one input alone, for profiling by hand.
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--generate") {
        const std::string shape = argc == 5 ? argv[4] : "prose";
        generate(argv[3], std::strtoull(argv[2], nullptr, 10) * kMiB,
                 shape == "tabbed" ? tabbedLine : shape == "accented" ? accentedLine : proseLine);
        return 0;
    }
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    Bench bench{TOLMEX_BINARY, fs::temp_directory_path() / ("tolmex-bench-" + std::to_string(::getpid()))};
    fs::create_directories(bench.work);
    std::ofstream(bench.work / "bench.cfg") << kConfig;
    std::printf("tolmex benchmark (%s), %ld cores\n", argc > 1 ? argv[1] : "full", ::sysconf(_SC_NPROCESSORS_ONLN));

    // The timed parts at their full sizes, in the full run's order; --writes (256 MiB),
    // --shapes, --viewer (a display file of about 256 MiB), --batch (start-up) and
    // --instructions (the callgrind counts) run one alone, for checking a change to it.
    const struct {
        const char* option;
        std::function<void()> run;
    } parts[] = {{"--writes", [&bench] { throughput(bench, 256 * kMiB, 7); }},
                 {"--shapes", [&bench] { shapes(bench, 64 * kMiB, 15); }},
                 {"--viewer", [&bench] { viewer(bench, 232 * kMiB, 5); }},
                 {"--batch", [&bench] { batch(bench, 1000, 5, true); }},
                 {"--instructions", [&bench] { instructions(bench, 16 * kMiB); }},
                 {"--real", [&bench] { realShapes(bench, 16 * kMiB, 32 * kMiB, 5); }},
                 {"--sections", [&bench] { configScale(bench, {10000, 100000, 1000000}, {1000, 8000, 64000}); }}};
    for (const auto& part : parts) {
        if (argc > 1 && std::string(argv[1]) == part.option) {
            part.run();
            fs::remove_all(bench.work);
            return bench.failures == 0 ? 0 : 1;
        }
    }
    checkOutputs(bench, quick ? 2 * kMiB : 16 * kMiB);
    if (quick) {
        throughput(bench, 4 * kMiB, 1);
        shapes(bench, 4 * kMiB, 1);
        viewer(bench, 4 * kMiB, 1);
        batch(bench, 50, 1, false);
        memory(bench, kMiB, 8 * kMiB);
        allSections(bench, {100, 1000});
        configScale(bench, {1000, 10000}, {1000, 8000});
        realShapes(bench, 0, kMiB, 1);
    } else {
        for (const auto& part : parts) part.run();
        memory(bench, 16 * kMiB, 1024 * kMiB);
        allSections(bench, {1000, 10000, 100000});
    }
    fs::remove_all(bench.work);
    std::printf("%s\n", bench.failures == 0 ? "benchmark ran, outputs match" : "benchmark FAILED");
    return bench.failures == 0 ? 0 : 1;
}
