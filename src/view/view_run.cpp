#include "view/view_run.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file_names.hpp"
#include "platform/target_file.hpp"
#include "platform/terminal.hpp"
#include "textio/byte_stream.hpp"
#include "version.hpp"
#include "view/ansi_render.hpp"
#include "view/check_report.hpp"
#include "view/html_render.hpp"
#include "view/screen_decoder.hpp"

namespace tolmex::view {

namespace {
constexpr std::string_view kUsage =
    "Usage: tolmex-view [--all [--plain]] [--check] [--html PAGE] [--rows N] DISPLAYFILE\n"
    "       tolmex-view --help | --version\n"
    "  (default)    show the screens as a caller sees them; on a terminal one at a time\n"
    "  --all        print every screen, each under a ruled line naming it and the host's actions\n"
    "  --plain      with --all: plain UTF-8 text, one line per row, no escapes\n"
    "  --check      list each screen's lines and problems; exit status 1 if there is a problem\n"
    "  --html PAGE  write a standalone web page with every screen\n"
    "  --rows N     a caller's screen of N rows (10 to 100, as PAGELENGTH N), not 24\n"
    "See man tolmex-view.\n";

struct Options {
    bool all = false;
    bool plain = false;
    bool check = false;
    bool help = false;
    bool version = false;
    std::string html;
    std::string file;
    int callerRows = kDefaultCallerRows;
};

// --rows' number: 10 to 100, in digits.
bool callerRowsFrom(const std::string& value, int& rows) {
    if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos) return false;
    rows = std::stoi(value);
    return rows >= kLeastCallerRows && rows <= kMostCallerRows;
}

// Reads the command line; on a mistake, says what it was in `mistake`.
bool parse(const std::vector<std::string>& arguments, Options& options, std::string& mistake) {
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) return options.help = true;
    if (arguments.size() == 1 && arguments[0] == "--version") return options.version = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--all") {
            options.all = true;
        } else if (argument == "--plain") {
            options.plain = true;
        } else if (argument == "--check") {
            options.check = true;
        } else if (argument == "--html" && i + 1 < arguments.size()) {
            options.html = arguments[++i];
        } else if (argument == "--rows") {
            if (i + 1 >= arguments.size() || !callerRowsFrom(arguments[i + 1], options.callerRows)) {
                mistake = "--rows needs a number of rows from 10 to 100";
                return false;
            }
            ++i;
        } else if (!argument.empty() && argument[0] != '-' && options.file.empty()) {
            options.file = argument;
        } else {
            mistake = argument == "--html"          ? "--html needs the name of the page"
                      : !argument.empty() && argument[0] == '-' ? "unknown option " + argument
                                                               : "one display file only, not also " + argument;
            return false;
        }
    }
    if (options.file.empty()) mistake = "no display file named";
    if (!options.file.empty() && options.plain && !options.all) mistake = "--plain goes with --all";
    return mistake.empty();
}

void print(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

int refuse(const std::string& message) {
    print(stderr, "tolmex-view: " + message + "\n");
    return 2;
}

// Decodes the whole file, a read at a time; false on a read error.
bool decodeFile(const std::string& path, ScreenDecoder& decoder) {
    FileHandle file(openForReading(path));
    if (!file) return false;
    char chunk[65536];
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get())) {
        if (!decoder.feed(std::string_view(chunk, got))) return true;
    }
    if (std::ferror(file.get())) return false;
    decoder.finish();
    return true;
}

// `text` broken at spaces into lines of fewer than `columns` characters, so that the terminal
// never wraps it; its own line ends (CR LF) stay.
std::string fitted(std::string_view text, int columns) {
    const std::size_t width = columns > 1 ? static_cast<std::size_t>(columns - 1) : 1;
    std::string out;
    std::size_t lineStart = 0;  // in `out`
    std::size_t lastSpace = std::string::npos;
    for (const char c : text) {
        out += c;
        if (c == '\n') {
            lineStart = out.size();
            lastSpace = std::string::npos;
            continue;
        }
        if (c == ' ') lastSpace = out.size() - 1;
        if (out.size() - lineStart > width && lastSpace != std::string::npos && lastSpace >= lineStart) {
            out.replace(lastSpace, 1, "\r\n");
            lineStart = lastSpace + 2;
            lastSpace = std::string::npos;
        }
    }
    return out;
}

// A caller at a terminal: one screen at a time, single keys at the host's prompts.
class CallerSession {
public:
    CallerSession() {
        keys_ = terminal_.takeSingleKeys();
        const std::optional<TerminalSize> size = terminalSize();
        if (size) size_ = *size;
    }

    // Shows the screen and waits as its prompts do; false when the caller stops.
    bool show(const Screen& screen) {
        if (!fitWidth(screen.rows)) return false;
        const int shown = std::min(screen.rows, size_.rows);
        if (shown < screen.rows) {
            // Too few rows: the top part first, then the rest, the prompt's rows among them.
            writeOutput(sessionScreen(screen, 0, shown - 1) + "\r\n\x1b[7m -- the rest of this screen: press a key -- \x1b[0m");
            std::fflush(stdout);
            // N stops here already when the screen asks More, as it would at the prompt.
            const int key = readKey();
            const bool asksMore = std::any_of(screen.actions.begin(), screen.actions.end(),
                                              [](const HostAction& action) { return action.kind == HostActionKind::AsksMore; });
            if (key < 0 || (asksMore && (key == 'n' || key == 'N'))) return false;
        }
        writeOutput(sessionScreen(screen, screen.rows - shown, shown));
        std::fflush(stdout);
        for (const HostAction& action : screen.actions) {
            if (action.kind == HostActionKind::AsksMore && !answerMore()) return false;
            if (action.kind == HostActionKind::WaitsForEnter && !waitForEnter()) return false;
        }
        return true;
    }

    // Says once why the screen comes in parts, or asks for a wider window.
    bool fitWidth(int rows) {
        if (!told_ && size_.rows > 0 && size_.rows < rows && size_.columns >= kColumns) {
            told_ = true;
            writeOutput("\x1b[2J\x1b[H" + fitted("tolmex-view: this terminal has " + std::to_string(size_.rows) +
                                                          " rows and a caller's screen " + std::to_string(rows) +
                                                          ", so each screen is shown in two parts.\r\nPress a key. ",
                                                      size_.columns));
            std::fflush(stdout);
            if (readKey() < 0) return false;
        }
        while (size_.columns > 0 && size_.columns < kColumns) {
            writeOutput("\x1b[2J\x1b[H" + fitted("tolmex-view: this terminal is " + std::to_string(size_.columns) +
                                                          " columns wide and a caller's screen 80.\r\nWiden the window, then press a key (q stops). ",
                                                      size_.columns));
            std::fflush(stdout);
            const int key = readKey();
            if (key < 0 || key == 'q' || key == 'Q') return false;
            if (const std::optional<TerminalSize> size = terminalSize()) size_ = *size;
        }
        return true;
    }

private:
    int readKey() { return keys_ ? terminal_.readKey() : lineAnswer(); }
    // Input that is no terminal: answers a line at a time.
    static int lineAnswer() {
        char answer[64] = {};
        if (std::fgets(answer, sizeof answer, stdin) == nullptr) return -1;
        return static_cast<unsigned char>(answer[0]);
    }
    bool answerMore() {
        for (;;) {
            const int key = readKey();
            if (key < 0 || key == 'n' || key == 'N') return false;
            if (key == 'y' || key == 'Y' || key == '\r' || key == '\n') return true;
        }
    }
    bool waitForEnter() {
        for (;;) {
            const int key = readKey();
            if (key < 0) return false;
            if (key == '\r' || key == '\n') return true;
        }
    }

    TerminalSession terminal_;
    bool keys_ = false;
    bool told_ = false;
    TerminalSize size_{};
};

// The most screens a page shows: each is some 36 KB of HTML.
constexpr std::uint64_t kHtmlScreenLimit = 1000;

// The page goes to a temporary file that replaces PAGE only when it is whole. PAGE must not be
// the display file, nor an existing file that is no page of the viewer's (or one that cannot be
// read to tell); a device, FIFO or open descriptor is written as it stands.
bool openPage(const Options& options, TargetFile& page, std::string& refusal) {
    page.prepare(options.html);
    if (sameFile(options.html, options.file)) {
        refusal = options.html + " is the display file itself; nothing written";
        return false;
    }
    if (page.open(options.html) != TargetProblem::None) {
        refusal = "cannot write " + options.html;
        return false;
    }
    const ExistingTarget existing = page.existing(1023);
    const bool ours = existing.start.find(kPageGenerator) != std::string::npos ||
                      existing.start.find(" - tolmex-view</title>") != std::string::npos;
    if (existing.exists && (!existing.readable || !ours)) {
        refusal = options.html + " exists and is not a page of tolmex-view; nothing written";
        return false;
    }
    return true;
}

// The page of the screens kept, with the whole file's figures; a note says when there were more.
bool writePage(const Options& options, TargetFile& page, const std::vector<Screen>& screens, const DisplayStats& stats) {
    ByteSink& sink = page.sink();
    bool written = true;
    const auto put = [&](const std::string& text) { written = written && sink.write(text.data(), text.size()); };
    put(htmlPageStart(options.file, stats));
    for (const Screen& screen : screens) put(htmlScreen(screen));
    if (stats.screens > screens.size()) put(htmlLimitNote(screens.size(), stats.screens));
    put(htmlPageEnd());
    return written && page.commit() == TargetProblem::None;
}
}  // namespace

int runView(const std::vector<std::string>& arguments) {
    Options options;
    std::string mistake;
    if (!parse(arguments, options, mistake)) {
        print(stderr, "tolmex-view: " + mistake + "\n" + std::string(kUsage));
        return 2;
    }
    if (options.help) {
        writeOutput(kUsage);
        return 0;
    }
    if (options.version) {
        writeOutput(std::string("tolmex-view ") + kVersion + "\nbuilt " __DATE__ " " __TIME__ "\n");
        return 0;
    }
    // The page is had, or refused, before the file is read: the file is read once for every
    // mode, so a pipe or FIFO serves as well as a file.
    const bool html = !options.html.empty();
    TargetFile page;
    std::string refusal;
    if (html && !openPage(options, page, refusal)) return refuse(refusal);
    std::vector<Screen> pageScreens;
    const bool show = options.check || options.all || !html;

    const bool terminal = show && !options.plain && outputIsTerminal();
    const bool session = terminal && !options.check && !options.all;
    // On a terminal, the terminal is put back as it was however the viewer ends.
    std::unique_ptr<TerminalSession> drawing = terminal && !session ? std::make_unique<TerminalSession>() : nullptr;
    std::unique_ptr<CallerSession> caller = session ? std::make_unique<CallerSession>() : nullptr;
    const auto take = [&](const Screen& screen) {
        if (html && pageScreens.size() < kHtmlScreenLimit) pageScreens.push_back(screen);
        if (!show) return true;
        if (options.check) {
            writeOutput(checkReport(screen));
            return true;
        }
        if (caller) return caller->show(screen);
        return writeOutput(ruledLine(screen) + (options.plain ? plainScreen(screen) : ansiScreen(screen)));
    };
    ScreenDecoder decoder(take, options.callerRows + 1);
    if (!decodeFile(options.file, decoder)) return refuse("cannot read " + options.file);
    drawing.reset();
    caller.reset();
    const DisplayStats& stats = decoder.stats();
    int status = 0;
    if (options.check) {
        writeOutput(checkSummary(stats));
        if (stats.problems != 0) status = 1;
    }
    if (session) writeOutput("\r\n");
    if (html) {
        if (!writePage(options, page, pageScreens, stats)) return refuse("cannot write " + options.html);
        if (stats.screens > pageScreens.size()) {
            print(stderr, "tolmex-view: " + options.file + " has " + std::to_string(stats.screens) + " screens; " +
                              options.html + " shows the first " + std::to_string(pageScreens.size()) + "\n");
            status = 1;
        }
    }
    return status;
}

}  // namespace tolmex::view
