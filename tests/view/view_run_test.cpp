// The viewer's command line end to end: --check, --all, --plain, --html, refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include <poll.h>
#include <termios.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "support/png.hpp"
#include "support/viewed_files.hpp"
#include "platform/terminal.hpp"
#include "version.hpp"
#include "view/actions.hpp"
#include "view/screen_decoder.hpp"
#include "view/view_run.hpp"

namespace tolmex::view {
namespace {

using namespace view::test;
namespace test = ::tolmex::test;

TEST(ViewCommandLine, CheckListsScreensAndSetsTheStatus) {
    TempDir dir;
    const fs::path good = convert(dir, kColours, numbered(22));
    const test::RunResult ok = test::runProgram(viewer(), dir.path(), {"--check", good.string()});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.output, "screen 1: 24 lines\nscreen 2: 4 lines\n2 screens, 28 lines, " +
                             std::to_string(fs::file_size(good)) + " bytes, 0 AVATAR codes in the text: no problems\n");

    writeFile(dir / "bad.bbs", "\x0C" "ok\r\n\x19 \x0A\x07\x16");
    const test::RunResult bad = test::runProgram(viewer(), dir.path(), {"--check", "bad.bbs"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.output,
              "screen 1: 1 line\n"
              "  problem: offset 7: a fill code counts 0A\n"
              "  problem: offset 8: control byte 07 that no rule names\n"
              "  problem: offset 10: a code is cut short at the end of the file\n"
              "1 screen, 1 line, 10 bytes, 0 AVATAR codes in the text: 3 problems\n");
}

// --rows n: a caller's screen of n rows, in every mode; the default is 24.
TEST(ViewCommandLine, RowsShowsScreensOfThatMany) {
    TempDir dir;
    const fs::path file = convert(dir, kColours + "PAGELENGTH 40\n", numbered(40));
    const test::RunResult tall = test::runProgram(viewer(), dir.path(), {"--check", file.string()});
    EXPECT_EQ(tall.status, 1);
    EXPECT_NE(tall.output.find("the screen is taller than 24 rows before its prompt"), std::string::npos) << tall.output;
    const test::RunResult fits = test::runProgram(viewer(), dir.path(), {"--rows", "40", "--check", file.string()});
    EXPECT_EQ(fits.status, 0) << fits.output;
    EXPECT_EQ(fits.output.rfind("screen 1: 40 lines\nscreen 2: 6 lines\n", 0), 0u) << fits.output;
    const test::RunResult plain = test::runProgram(viewer(), dir.path(), {"--all", "--plain", "--rows", "40", file.string()});
    // A ruled line, then 41 rows for each screen.
    EXPECT_EQ(std::count(plain.output.begin(), plain.output.end(), '\n'), 2 * (1 + 41)) << plain.output;
    const test::RunResult small = test::runProgram(viewer(), dir.path(), {"--rows", "10", "--check", file.string()});
    EXPECT_NE(small.output.find("the screen is taller than 10 rows before its prompt"), std::string::npos) << small.output;
}

TEST(ViewCommandLine, AllPrintsEveryScreenUnderARuledLine) {
    TempDir dir;
    const fs::path file = convert(dir, kColours, numbered(22));
    const test::RunResult run = test::runProgram(viewer(), dir.path(), {"--all", file.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("── screen 1 · asks More [Y,n] ──"), std::string::npos);
    EXPECT_NE(run.output.find("── screen 2 · waits for ENTER ──"), std::string::npos);
    EXPECT_NE(run.output.find("\x1b[0;38;2;255;255;255;48;2;0;0;170mline 1"), std::string::npos);
    // Autowrap is off while a screen is drawn and back on after it.
    EXPECT_EQ(run.output.find("\x1b[?7l"), run.output.find("\n") + 1);
    EXPECT_EQ(run.output.substr(run.output.size() - 5), "\x1b[?7h");
}

TEST(ViewCommandLine, RefusesABadCommandLineOrFile) {
    TempDir dir;
    // Each mistake is named before the usage.
    const std::pair<std::vector<std::string>, std::string> mistakes[] = {
        {{}, "no display file named"},
        {{"--bogus", "x"}, "unknown option --bogus"},
        {{"a", "b"}, "one display file only, not also b"},
        {{"--html"}, "--html needs the name of the page"},
        {{"--plain", "x"}, "--plain goes with --all"},
        {{"--rows", "9", "x"}, "--rows needs a number of rows from 10 to 100"},
        {{"--rows", "101", "x"}, "--rows needs a number of rows from 10 to 100"},
        {{"--rows", "x"}, "--rows needs a number of rows from 10 to 100"},
        {{"x", "--rows"}, "--rows needs a number of rows from 10 to 100"},
    };
    for (const auto& [arguments, mistake] : mistakes) {
        const test::RunResult run = test::runProgram(viewer(), dir.path(), arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors.rfind("tolmex-view: " + mistake + "\nUsage: tolmex-view", 0), 0u) << run.errors;
    }
    const test::RunResult missing = test::runProgram(viewer(), dir.path(), {"--check", "absent.bbs"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.errors, "tolmex-view: cannot read absent.bbs\n");
}

// A large display file streams through: nothing of it is kept but the screen being drawn.
TEST(ViewCommandLine, StreamsALargeFile) {
    TempDir dir;
    std::string page = "\x0B\x0C\x16\x01\x10\x9F";
    for (int line = 0; line < 21; ++line) page += std::string(70, 'x') + "\x19\x20\x09\r\n";
    page += "\x19\x20\x4F\r\n\x19\x20\x4F\x16\x03\r\nMore [Y,n]? \x0FR|YN= \x0FUN\x0FQ\r\n";
    {
        std::ofstream out(dir / "big.bbs", std::ios::binary);
        for (std::size_t written = 0; written < 24u << 20; written += page.size()) out << page;
    }
    const test::RunResult run = test::runProgram(viewer(), dir.path(), {"--check", "big.bbs"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find(" AVATAR codes in the text: no problems\n"), std::string::npos);
}

std::string chromium() {
    if (const char* configured = std::getenv("TOLMEX_CHROMIUM")) return configured;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/snap/bin/"}) {
            if (fs::exists(std::string(folder) + name)) return std::string(folder) + name;
        }
    }
    return "";
}

// Loads the page in headless Chromium and checks the screenshot's pixels at a few cells.
TEST(ViewHtml, ThePageShowsTheScreensInTheVgaPalette) {
    const std::string browser = chromium();
    if (browser.empty()) GTEST_SKIP() << "no Chromium found (install Debian's chromium, or set TOLMEX_CHROMIUM)";
    TempDir dir;
    const fs::path file = convert(dir, kColours, numbered(22));
    ASSERT_EQ(test::runProgram(viewer(), dir.path(), {"--html", "page.html", file.string()}).status, 0);
    const std::string page = readFile(dir / "page.html");
    EXPECT_NE(page.find("2 screens, 28 lines, " + std::to_string(fs::file_size(file)) + " bytes"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);  // nothing fetched

    std::vector<std::string> arguments{"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                                       "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                                       "--force-device-scale-factor=1", "--window-size=1000,1000",
                                       "--user-data-dir=" + (dir / "profile").string(),
                                       "--screenshot=" + (dir / "shot.png").string(), "file://" + (dir / "page.html").string()};
    if (::geteuid() == 0) arguments.insert(arguments.begin(), "--no-sandbox");
    const test::RunResult shot = test::runProgram(browser, dir.path(), arguments, {{"HOME", dir.path().string()}});
    ASSERT_EQ(shot.status, 0) << shot.errors;
    test::Image image;
    ASSERT_TRUE(test::decodePng(readFile(dir / "shot.png"), image));
    // Cell (row, column) of the first screen covers x = 16 + 9 column, y = 96 + 16 row.
    const auto cellCorner = [&image](int row, int column) { return image.at(16 + 9 * column + 1, 96 + 16 * row + 1); };
    EXPECT_EQ(cellCorner(5, 40), 0x0000AAu);   // a painted line: blue
    EXPECT_EQ(cellCorner(5, 79), 0x000000u);   // column 80 is left black
    EXPECT_EQ(cellCorner(22, 20), 0x0000AAu);  // the painted row behind the prompt
    EXPECT_EQ(cellCorner(22, 5), 0x000000u);   // the prompt: yellow on black
    bool yellowInPrompt = false;
    for (int y = 96 + 16 * 22; y < 96 + 16 * 23; ++y) {
        for (int x = 16; x < 16 + 9 * 11; ++x) yellowInPrompt |= image.at(x, y) == 0xFFFF55u;
    }
    EXPECT_TRUE(yellowInPrompt);
    bool whiteInText = false;
    for (int y = 96; y < 96 + 16; ++y) {
        for (int x = 16; x < 16 + 9 * 6; ++x) whiteInText |= image.at(x, y) == 0xFFFFFFu;
    }
    EXPECT_TRUE(whiteInText);
}

TEST(ViewCommandLine, HelpVersionAndPlainText) {
    TempDir dir;
    const test::RunResult help = test::runProgram(viewer(), dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: tolmex-view", 0), 0u);
    EXPECT_EQ(help.errors, "");
    const test::RunResult version = test::runProgram(viewer(), dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind(std::string("tolmex-view ") + kVersion + "\nbuilt ", 0), 0u);
    EXPECT_EQ(test::runProgram(viewer(), dir.path(), {"--plain", "x.bbs"}).status, 2);  // --plain goes with --all

    // A reader that goes away (`| head`): the viewer stops quietly.
    const fs::path many = convert(dir, kColours, numbered(22 * 50));
    test::RunOptions shortReader;
    shortReader.outputThroughPipe = true;
    shortReader.outputLimit = 100;
    const test::RunResult cut = test::runProgram(viewer(), dir.path(), {"--all", many.string()}, {}, shortReader);
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.errors, "");

    const fs::path file = convert(dir, kColours + "BLURBTEXT Hi\n", "Caf\x82\nsecond\n");
    const test::RunResult plain = test::runProgram(viewer(), dir.path(), {"--all", "--plain", file.string()});
    EXPECT_EQ(plain.status, 0);
    const std::string ruled = "── screen 1 · waits for ENTER ";
    EXPECT_EQ(plain.output.rfind(ruled, 0), 0u) << plain.output;
    const std::string rows = plain.output.substr(plain.output.find('\n') + 1);
    EXPECT_EQ(rows.substr(0, 41 + 5 + 7 + 1), std::string(38, ' ') + "Hi\nCafé\nsecond\n");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 25);
    EXPECT_EQ(plain.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(plain.output.find('\r'), std::string::npos);
}

// Host commands after the header came in with the text: each is a problem of its own kind.
// AVATAR codes there are counted and allowed.
TEST(ViewCommandLine, CheckReportsHostCommandsInTheText) {
    TempDir dir;
    const fs::path file = convert(dir, "NOCOLOR\nEXITFILE MENU\n", "words \x16\x01\x0Ered\x16\x01\x07 words\n\x0F" "FEVIL\n\x0F" "Olog\n\x02x\n");
    const test::RunResult check = test::runProgram(viewer(), dir.path(), {"--check", file.string()});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.output.find(": host command in the text: exit file EVIL\n"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find(": host command in the text: log file log\n"), std::string::npos);
    EXPECT_NE(check.output.find(": host command in the text: force byte 02\n"), std::string::npos);
    EXPECT_EQ(check.output.find("exit file MENU"), std::string::npos);  // the header's own
    // The two colour codes inside the text line are counted, no problem; the converter's own
    // fills and the closing prompt's cursor-up are not counted.
    EXPECT_NE(check.output.find("bytes, 2 AVATAR codes in the text: 3 problems\n"), std::string::npos) << check.output;
}

// A caller's host command whose name holds terminal commands: every mode shows the name's
// control bytes as ^[-style escapes, and only the viewer's own colour codes are escapes.
TEST(ViewCommandLine, NamesInHostCommandsNeverReachTheTerminal) {
    TempDir dir;
    const std::string hostile = "\x0F" "F\x1B]2;TITLE\x07\x1B[2J\x9B" "31m\n";
    const fs::path file = convert(dir, "NOCOLOR\n", "hello\n" + hostile);
    const std::string shown = "exit file ^[]2;TITLE^G^[[2J\u00A231m";
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"--check"}, {"--all", "--plain"}, {"--all"}}) {
        std::vector<std::string> arguments = mode;
        arguments.push_back(file.string());
        const test::RunResult run = test::runProgram(viewer(), dir.path(), arguments);
        const std::string& out = run.output;
        EXPECT_NE(out.find(shown), std::string::npos) << mode[0] << ": " << out;
        EXPECT_EQ(out.find('\x07'), std::string::npos) << mode[0];
        EXPECT_EQ(out.find("\x1b]"), std::string::npos) << mode[0];
        EXPECT_EQ(out.find("\x9B"), std::string::npos) << mode[0];
        if (mode.size() == 2 || mode[0] == "--check") {
            EXPECT_EQ(out.find('\x1b'), std::string::npos) << mode[0];
        }
        // Every escape left is one of the viewer's own: a colour or a line-wrap switch.
        for (std::size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1)) {
            const std::size_t end = out.find_first_of("mhl", at);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(out.substr(at, end + 1 - at).find_first_not_of("\x1b[?0123456789;mhl"), std::string::npos)
                << mode[0] << " at " << at;
        }
    }
}

// The page never replaces the display file, nor a file that is not a page of the viewer's,
// and an earlier page stays whole until the new one is.
TEST(ViewCommandLine, HtmlPageGuards) {
    TempDir dir;
    const fs::path file = convert(dir, kColours, numbered(3));
    const std::string display = readFile(file);
    writeFile(dir / "notes.txt", "my notes\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--html", file.string(), file.string()}, " is the display file itself; nothing written\n"},
        {{"--html", "./out.bbs", "out.bbs"}, " is the display file itself; nothing written\n"},
        {{"--html", "notes.txt", "out.bbs"}, " exists and is not a page of tolmex-view; nothing written\n"},
        {{"--html", "out.bbs", "page.html"}, "out.bbs exists and is not a page of tolmex-view; nothing written\n"},
    };
    for (const Case& c : cases) {
        const test::RunResult run = test::runProgram(viewer(), dir.path(), c.arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    EXPECT_EQ(readFile(file), display);
    EXPECT_EQ(readFile(dir / "notes.txt"), "my notes\n");
    // A page of the viewer's is replaced; one that cannot be written leaves the old one whole.
    ASSERT_EQ(test::runProgram(viewer(), dir.path(), {"--html", "page.html", "out.bbs"}).status, 0);
    const std::string page = readFile(dir / "page.html");
    EXPECT_EQ(test::runProgram(viewer(), dir.path(), {"--html", "page.html", "out.bbs"}).status, 0);
    test::RunOptions limited;
    limited.fileSizeLimit = 1000;
    EXPECT_EQ(test::runProgram(viewer(), dir.path(), {"--html", "page.html", "out.bbs"}, {}, limited).status, 2);
    EXPECT_EQ(readFile(dir / "page.html"), page);
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// The display file is read once in every mode, so a FIFO serves --html (with --check beside it),
// and a page that is a device or the viewer's own output pipe is written as it stands.
TEST(ViewCommandLine, HtmlFromAFifoAndToADeviceOrPipe) {
    TempDir dir;
    const fs::path file = convert(dir, kColours, numbered(50));
    const std::size_t screens = screensOf(file).size();
    ASSERT_GT(screens, 1u);
    const fs::path fifo = dir / "display.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::RunOptions guarded;
    guarded.wallSeconds = 20;  // a viewer that opens the file twice would wait here for ever
    for (const bool check : {false, true}) {
        const pid_t feeder = ::fork();
        if (feeder == 0) {
            const std::string bytes = readFile(file);
            std::ofstream(fifo, std::ios::binary) << bytes;
            ::_exit(0);
        }
        std::vector<std::string> arguments{"--html", "page.html", fifo.string()};
        if (check) arguments.insert(arguments.begin(), "--check");
        const test::RunResult run = test::runProgram(viewer(), dir.path(), arguments, {}, guarded);
        ::waitpid(feeder, nullptr, 0);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(count(readFile(dir / "page.html"), "<section class=\"screen\""), screens) << check;
        EXPECT_EQ(run.output.find("no problems") != std::string::npos, check) << run.output;
    }

    test::RunOptions piped = guarded;
    piped.outputThroughPipe = true;
    const test::RunResult toPipe = test::runProgram(viewer(), dir.path(), {"--html", "/dev/stdout", file.string()}, {}, piped);
    EXPECT_EQ(toPipe.status, 0) << toPipe.errors;
    EXPECT_EQ(count(toPipe.output, "<section class=\"screen\""), screens);
    EXPECT_EQ(toPipe.output.substr(toPipe.output.size() - 15), "</body></html>\n");
    EXPECT_EQ(test::runProgram(viewer(), dir.path(), {"--html", "/dev/null", file.string()}, {}, guarded).status, 0);
}

// An existing file that cannot be read cannot be told to be a page, so it is left alone.
TEST(ViewCommandLine, HtmlRefusesAFileItCannotRead) {
    TempDir dir;
    const fs::path file = convert(dir, kColours, numbered(3));
    const fs::path folder = dir / "shared";
    fs::create_directory(folder);
    const fs::path page = folder / "page.html";
    writeFile(page, "precious, not a page\n");
    test::RunOptions options;
    if (!test::otherUserCanRun()) GTEST_SKIP() << test::kNoOtherUser;
    if (::geteuid() == 0) {
        // Root reads any file: the viewer runs as another user, who owns the file.
        ::chmod(dir.path().c_str(), 0755);
        ::chmod(file.c_str(), 0644);
        ::chmod(folder.c_str(), 0777);
        ::chown(page.c_str(), 65534, 65534);
        options.unprivileged = true;
    }
    ::chmod(page.c_str(), 0200);
    const test::RunResult run = test::runProgram(viewer(), dir.path(), {"--html", page.string(), file.string()}, {}, options);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(" exists and is not a page of tolmex-view; nothing written\n"), std::string::npos) << run.errors;
    ::chmod(page.c_str(), 0600);
    EXPECT_EQ(readFile(page), "precious, not a page\n");
}

// A page holds at most 1,000 screens; it says so, and so does the viewer, with status 1.
TEST(ViewCommandLine, HtmlShowsAtMostAThousandScreens) {
    TempDir dir;
    std::string display = "\x0B\x0C";
    for (int i = 0; i < 1005; ++i) display += "x\x0C";
    writeFile(dir / "many.bbs", display);
    const std::size_t screens = screensOf(dir / "many.bbs").size();
    ASSERT_GT(screens, 1000u);
    const test::RunResult run = test::runProgram(viewer(), dir.path(), {"--html", "page.html", "many.bbs"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "tolmex-view: many.bbs has " + std::to_string(screens) + " screens; page.html shows the first 1000\n");
    const std::string page = readFile(dir / "page.html");
    EXPECT_EQ(count(page, "<section class=\"screen\""), 1000u);
    EXPECT_NE(page.find("This display file has " + std::to_string(screens) + " screens; this page shows the first 1000."),
              std::string::npos);
}

}  // namespace
}  // namespace tolmex::view
