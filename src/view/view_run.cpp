#include "view/view_run.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "view/ansi_render.hpp"
#include "view/check_report.hpp"
#include "view/html_render.hpp"
#include "view/screen_decoder.hpp"

namespace tolmex::view {

namespace {
constexpr std::string_view kUsage =
    "Usage: tolmex-view [--all] [--check] [--html PAGE] DISPLAYFILE\n"
    "  (default)    show the screens as a caller sees them; on a terminal one at a time\n"
    "  --all        print every screen, each under a ruled line naming it and the host's actions\n"
    "  --check      list each screen's lines and problems; exit status 1 if there is a problem\n"
    "  --html PAGE  write a standalone web page with every screen\n";

struct Options {
    bool all = false;
    bool check = false;
    std::string html;
    std::string file;
};

bool parse(const std::vector<std::string>& arguments, Options& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--all") {
            options.all = true;
        } else if (argument == "--check") {
            options.check = true;
        } else if (argument == "--html" && i + 1 < arguments.size()) {
            options.html = arguments[++i];
        } else if (!argument.empty() && argument[0] != '-' && options.file.empty()) {
            options.file = argument;
        } else {
            return false;
        }
    }
    return !options.file.empty();
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

void print(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

// Decodes the whole file, a piece at a time; false on a read error.
bool decodeFile(const std::string& path, ScreenDecoder& decoder) {
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    char chunk[65536];
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get())) {
        if (!decoder.feed(std::string_view(chunk, got))) return true;
    }
    if (std::ferror(file.get())) return false;
    decoder.finish();
    return true;
}

// Waits at the host's prompts as a caller would; false when the caller answers N.
bool answerPrompts(const Screen& screen) {
    for (const std::string& action : screen.actions) {
        const bool more = action == "asks More [Y,n]";
        if (!more && action != "waits for ENTER") continue;
        print(stdout, more ? "\x1b[7m More [Y,n]? \x1b[0m " : "\x1b[7m Press ENTER to continue... \x1b[0m ");
        std::fflush(stdout);
        char answer[64] = {};
        if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
        if (more && (answer[0] == 'n' || answer[0] == 'N')) return false;
    }
    return true;
}

int writeHtml(const Options& options) {
    ScreenDecoder counting([](const Screen&) { return true; });
    if (!decodeFile(options.file, counting)) return 2;
    FileHandle page(std::fopen(options.html.c_str(), "wb"));
    if (!page) return 2;
    print(page.get(), htmlPageStart(options.file, counting.stats()));
    ScreenDecoder decoder([&page](const Screen& screen) {
        print(page.get(), htmlScreen(screen));
        return true;
    });
    if (!decodeFile(options.file, decoder)) return 2;
    print(page.get(), htmlPageEnd());
    return std::fclose(page.release()) == 0 ? 0 : 2;
}
}  // namespace

int runView(const std::vector<std::string>& arguments) {
    Options options;
    if (!parse(arguments, options)) {
        print(stderr, kUsage);
        return 2;
    }
    if (!options.html.empty()) {
        const int status = writeHtml(options);
        if (status != 0) {
            print(stderr, "tolmex-view: cannot read " + options.file + " or write " + options.html + "\n");
            return status;
        }
        if (!options.check) return 0;
    }
    const bool session = !options.check && !options.all && ::isatty(STDOUT_FILENO) != 0;
    ScreenDecoder decoder([&](const Screen& screen) {
        if (options.check) {
            print(stdout, checkReport(screen));
            return true;
        }
        if (session) {
            print(stdout, "\x1b[2J\x1b[H" + ansiScreen(screen));
            return answerPrompts(screen);
        }
        print(stdout, ruledLine(screen) + ansiScreen(screen));
        return true;
    });
    if (!decodeFile(options.file, decoder)) {
        print(stderr, "tolmex-view: cannot read " + options.file + "\n");
        return 2;
    }
    if (options.check) {
        print(stdout, checkSummary(decoder.stats()));
        return decoder.stats().problems == 0 ? 0 : 1;
    }
    return 0;
}

}  // namespace tolmex::view
