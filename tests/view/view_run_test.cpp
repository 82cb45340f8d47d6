// End-to-end: display files written by the converter, decoded and shown by tolmex-view.
#include "view/view_run.hpp"

#include <gtest/gtest.h>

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
#include "support/bytes.hpp"
#include "support/process.hpp"
#include "platform/terminal.hpp"
#include "version.hpp"
#include "view/actions.hpp"
#include "view/screen_decoder.hpp"

namespace tolmex::view {
namespace {

namespace fs = std::filesystem;
using test::configWith;
using test::readFile;
using test::TempDir;
using test::writeFile;

constexpr unsigned char kWhiteOnBlue = 0x1F;
constexpr unsigned char kYellow = 0x0E;

std::string numbered(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// Converts `source` with a section holding `body`; returns the display file's path.
fs::path convert(const TempDir& dir, const std::string& body, const std::string& source) {
    writeFile(dir / "tolmex.cfg", configWith("page", body));
    writeFile(dir / "in.txt", source);
    const test::RunResult run = test::runBinary(dir.path(), {"in.txt", "out.bbs", "page"});
    EXPECT_EQ(run.status, 0) << run.errors;
    return dir / "out.bbs";
}

std::vector<Screen> screensOf(const fs::path& file) {
    std::vector<Screen> screens;
    ScreenDecoder decoder([&screens](const Screen& screen) {
        screens.push_back(screen);
        return true;
    });
    decoder.feed(readFile(file));
    decoder.finish();
    return screens;
}

std::string rowText(const Screen& screen, int row, int from = 0, int count = kColumns) {
    std::string text;
    for (int column = from; column < from + count; ++column) text += static_cast<char>(screen.at(row, column).glyph);
    return text;
}

int cellsWithAttribute(const Screen& screen, int row, unsigned char attribute) {
    int count = 0;
    for (int column = 0; column < kColumns; ++column) count += screen.at(row, column).attribute == attribute;
    return count;
}

const std::string kColours = "TEXTCOLOR WHITE_ON_BLUE\nPROMPTCOLOR YELLOW\n";

TEST(ViewConvertedFiles, PagesArePaintedAndPromptsSitBelowThem) {
    TempDir dir;
    const std::vector<Screen> screens = screensOf(convert(dir, kColours, numbered(22)));
    ASSERT_EQ(screens.size(), 2u);
    const Screen& first = screens[0];
    for (int row = 0; row < 21; ++row) {
        EXPECT_EQ(rowText(first, row, 0, 8).substr(0, 5), "line ") << row;
        EXPECT_EQ(cellsWithAttribute(first, row, kWhiteOnBlue), 79) << row;  // a painted line is 79 blue cells
        EXPECT_EQ(first.at(row, 79).attribute, kClearAttribute) << row;
    }
    EXPECT_EQ(cellsWithAttribute(first, 21, kWhiteOnBlue), 79);  // the page end's painted line
    EXPECT_EQ(rowText(first, 22, 0, 12), "More [Y,n]? ");
    EXPECT_EQ(first.at(22, 0).attribute, kYellow);
    EXPECT_EQ(first.at(22, 12).attribute, kWhiteOnBlue);
    EXPECT_EQ(shownActions(first), (std::vector<std::string>{"asks More [Y,n]"}));
    EXPECT_TRUE(first.problems.empty());

    const Screen& last = screens[1];
    EXPECT_EQ(rowText(last, 0, 0, 7), "line 22");
    EXPECT_EQ(rowText(last, 2, 0, 26), "Press ENTER to continue...");
    EXPECT_EQ(last.at(2, 0).attribute, kYellow);
    EXPECT_EQ(shownActions(last), (std::vector<std::string>{"waits for ENTER"}));
}

TEST(ViewConvertedFiles, TheBlurbIsCentredInThePromptColour) {
    TempDir dir;
    const std::vector<Screen> screens = screensOf(convert(dir, kColours + "BLURBTEXT Hi\nEXITFILE MENU\nFORCE\n", "x\n"));
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(rowText(screens[0], 0, 36, 6), "  Hi  ");
    EXPECT_EQ(screens[0].at(0, 38), (Cell{'H', kYellow}));
    EXPECT_EQ(rowText(screens[0], 1, 0, 2), "x ");
    EXPECT_EQ(shownActions(screens[0]), (std::vector<std::string>{"exit file MENU", "forced", "waits for ENTER"}));
}

std::string viewer() { return (fs::path(TOLMEX_BINARY).parent_path() / "tolmex-view").string(); }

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

}  // namespace
}  // namespace tolmex::view

namespace tolmex::view {
namespace {

// A caller's session on a terminal: tolmex-view runs on a pseudo-terminal and is answered at
// the host's prompts as a caller would answer.
class Session {
public:
    Session(const std::string& program, const std::vector<std::string>& arguments, int rows = 30, int columns = 100) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        pid_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::tcgetattr(terminal_, &before_);
    }
    ~Session() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0) ::close(terminal_);
    }
    // Reads until `text` has appeared (true) or five seconds pass or the program ends.
    bool waitFor(const std::string& text) {
        for (int waited = 0; shown.find(text) == std::string::npos; waited += 50) {
            pollfd ready{terminal_, POLLIN, 0};
            if (waited > 5000) return false;
            if (::poll(&ready, 1, 50) <= 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(terminal_, chunk, sizeof chunk);
            if (got <= 0) return shown.find(text) != std::string::npos;
            shown.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }
    // Waits until the program reads the terminal in single keys (or gives up after a while).
    bool inSingleKeys() {
        for (int wait = 0; wait < 500; ++wait) {
            termios now{};
            ::tcgetattr(terminal_, &now);
            if ((now.c_lflag & ICANON) == 0) return true;
            ::usleep(10000);
        }
        return false;
    }
    void type(const std::string& keys) { EXPECT_EQ(::write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    void signal(int number) { ::kill(pid_, number); }
    // Reads what is left until the program ends: its exit status, or 128 + the signal.
    int finish() {
        int status = 0;
        waitFor("\x01never\x01");
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The terminal's input mode is what it was before the program started.
    bool inputRestored() {
        termios now{};
        ::tcgetattr(terminal_, &now);
        return now.c_lflag == before_.c_lflag && now.c_cc[VMIN] == before_.c_cc[VMIN];
    }
    std::string shown;

private:
    int terminal_ = -1;
    pid_t pid_ = -1;
    termios before_{};
};

// What a terminal must see last, whatever ended the viewer.
bool endsReset(const std::string& shown) {
    const std::size_t reset = shown.rfind(kTerminalReset);
    return reset != std::string::npos && shown.find("\x1b[?7l", reset) == std::string::npos &&
           shown.find("\x1b[?25l", reset) == std::string::npos;
}

TEST(ViewSession, OneScreenAtATimeWithSingleKeys) {
    TempDir dir;
    const fs::path file = convert(dir, kColours, "first page\n" + numbered(21) + "second page\n" + numbered(21) + "third\n");
    Session session(viewer(), {file.string()});
    ASSERT_TRUE(session.waitFor("More [Y,n]? "));
    ASSERT_TRUE(session.inSingleKeys());
    EXPECT_NE(session.shown.find("first page"), std::string::npos);
    EXPECT_EQ(session.shown.find("second page"), std::string::npos);  // one screen at a time
    session.type("x");                                                 // not an answer
    session.type("\r");
    ASSERT_TRUE(session.waitFor("second page"));
    session.type("y");  // one key, no Enter
    ASSERT_TRUE(session.waitFor("third"));
    EXPECT_EQ(session.shown.find("tolmex-view: this terminal"), std::string::npos);
    session.type("\r");
    EXPECT_EQ(session.finish(), 0);
    EXPECT_TRUE(endsReset(session.shown));
    EXPECT_TRUE(session.inputRestored());
}

// However the viewer ends, the terminal is left as it was found.
TEST(ViewSession, EveryEndingLeavesTheTerminalAsItWas) {
    TempDir dir;
    const fs::path file = convert(dir, kColours, numbered(22 * 40));
    struct Ending {
        const char* name;
        std::vector<std::string> arguments;
        std::string keys;  // typed at the first prompt; empty: a signal instead
        int signal;
        int status;
    };
    const Ending endings[] = {
        {"N at a prompt", {file.string()}, "n", 0, 0},
        {"Ctrl-C at a prompt", {file.string()}, "\x03", 0, 128 + SIGINT},
        {"SIGTERM at a prompt", {file.string()}, "", SIGTERM, 128 + SIGTERM},
        {"SIGHUP at a prompt", {file.string()}, "", SIGHUP, 128 + SIGHUP},
        {"Ctrl-C during --all", {"--all", file.string()}, "", SIGINT, 128 + SIGINT},
        {"SIGTERM during --all", {"--all", file.string()}, "", SIGTERM, 128 + SIGTERM},
    };
    for (const Ending& ending : endings) {
        Session session(viewer(), ending.arguments);
        const bool all = ending.arguments.size() == 2;
        ASSERT_TRUE(session.waitFor(all ? "line 30" : "More [Y,n]? ")) << ending.name;
        if (!all) {
            ASSERT_TRUE(session.inSingleKeys()) << ending.name;
        }
        if (!ending.keys.empty()) session.type(ending.keys);
        if (ending.signal != 0) session.signal(ending.signal);
        EXPECT_EQ(session.finish(), ending.status) << ending.name;
        EXPECT_TRUE(endsReset(session.shown)) << ending.name;
        EXPECT_TRUE(session.inputRestored()) << ending.name;
    }
}

// A terminal smaller than a caller's screen: said once, and each screen still shown whole.
TEST(ViewSession, SmallerTerminalsStillShowWholeScreens) {
    TempDir dir;
    const fs::path file = convert(dir, kColours, "top row\n" + numbered(19) + "bottom row\n" + "next screen\n");
    {
        Session session(viewer(), {file.string()}, 24, 80);
        ASSERT_TRUE(session.waitFor("tolmex-view: this terminal has 24 rows"));
        session.type(" ");
        ASSERT_TRUE(session.waitFor("the rest of this screen"));
        EXPECT_NE(session.shown.find("top row"), std::string::npos);
        const std::size_t firstPart = session.shown.size();
        session.type(" ");
        ASSERT_TRUE(session.waitFor("\x1b[?25h"));
        while (session.shown.find("More [Y,n]? ", firstPart) == std::string::npos && session.waitFor("\x01")) {
        }
        const std::string secondPart = session.shown.substr(firstPart);
        EXPECT_NE(secondPart.find("bottom row"), std::string::npos);
        EXPECT_EQ(secondPart.find("top row"), std::string::npos);  // the lower rows only
        session.type("y");
        ASSERT_TRUE(session.waitFor("next screen"));
        EXPECT_EQ(session.shown.find("tolmex-view: this terminal has 24 rows"), session.shown.rfind("tolmex-view: this terminal has 24 rows"));
        session.type(" ");
        session.type("\r");
        EXPECT_EQ(session.finish(), 0);
    }
    {
        // N in the first part of a screen that asks More stops the session there.
        Session session(viewer(), {file.string()}, 24, 80);
        ASSERT_TRUE(session.waitFor("tolmex-view: this terminal has 24 rows"));
        session.type(" ");
        ASSERT_TRUE(session.waitFor("the rest of this screen"));
        const std::size_t firstPart = session.shown.size();
        session.type("n");
        EXPECT_EQ(session.finish(), 0);
        // The rest of the screen is not drawn.
        EXPECT_EQ(session.shown.find("bottom row", firstPart), std::string::npos);
        EXPECT_TRUE(session.inputRestored());
    }
    {
        Session session(viewer(), {file.string()}, 25, 60);
        ASSERT_TRUE(session.waitFor("(q stops)"));
        // The warning is broken into lines the narrow terminal shows whole.
        const std::string warning = session.shown.substr(session.shown.find("tolmex-view: this terminal is 60"));
        for (std::size_t at = 0, end = 0; at < warning.size(); at = end + 2) {
            end = std::min(warning.find("\r\n", at), warning.size());
            EXPECT_LT(end - at, 60u) << warning.substr(at, end - at);
        }
        session.type("q");
        EXPECT_EQ(session.finish(), 0);
        EXPECT_EQ(session.shown.find("top row"), std::string::npos);
        EXPECT_TRUE(session.inputRestored());
    }
}

}  // namespace
}  // namespace tolmex::view

namespace tolmex::view {
namespace {

// Converted with CHARSET UTF-8 and shown by the viewer, the characters of the PC set come back.
TEST(ViewConvertedFiles, Utf8SourceComesBackThroughTheViewer) {
    TempDir dir;
    const std::vector<std::string> lines{"Café crème, naïve façade: ß µ ± ½ °", "╔══════╗", "║ Menu ║", "╚══════╝",
                                         "░▒▓█ ├─┼─┤ ¿¡ «» £¥ ÄÖÜ αΓπΣσ"};
    std::string source;
    for (const std::string& line : lines) source += line + "\n";
    const fs::path file = convert(dir, "NOCOLOR\nCHARSET UTF-8\n", source);
    const test::RunResult run = test::runProgram(viewer(), dir.path(), {"--all", file.string()});
    ASSERT_EQ(run.status, 0);
    static const std::regex escape("\x1b\\[[0-9;?]*[A-Za-z]");
    const std::string shown = std::regex_replace(run.output, escape, "");
    for (const std::string& line : lines) EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
}

}  // namespace
}  // namespace tolmex::view

namespace tolmex::view {
namespace {

// A caller's text with the host's commands and terminal codes in it: with NOCODES the display
// file carries none of them, without it they become real commands.
TEST(ViewConvertedFiles, NoCodesLeavesNoHostCommandInTheText) {
    const std::string hostile = "Hello\n\x0F" "FEVIL\n\x16\x01\x1F" "blue\x19 \x50\x02\x07\x1B[2J\x7F bye\n";
    TempDir dir;
    const fs::path unsafe = convert(dir, "NOCOLOR\n", hostile);
    const test::RunResult shownUnsafe = test::runProgram(viewer(), dir.path(), {"--all", unsafe.string()});
    EXPECT_NE(shownUnsafe.output.find("exit file EVIL"), std::string::npos);

    const fs::path safe = convert(dir, "NOCOLOR\nNOCODES\n", hostile);
    const std::vector<Screen> screens = screensOf(safe);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(shownActions(screens[0]), (std::vector<std::string>{"waits for ENTER"}));
    EXPECT_EQ(rowText(screens[0], 1, 0, 5), "FEVIL");
    EXPECT_EQ(rowText(screens[0], 2, 0, 14), "blue P[2J bye ");
    const test::RunResult checked = test::runProgram(viewer(), dir.path(), {"--check", safe.string()});
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("no problems"), std::string::npos) << checked.output;
}

}  // namespace
}  // namespace tolmex::view

namespace tolmex::view {
namespace {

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

// A source of exactly one page ends with a More prompt that clears the screen: the caller is
// left with an empty screen, and every view says so.
TEST(ViewConvertedFiles, TheEmptyScreenAfterTheLastPromptIsShown) {
    TempDir dir;
    const fs::path file = convert(dir, kColours, numbered(21));
    const std::vector<Screen> screens = screensOf(file);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(screens[1].emptyAfterLastPrompt);
    EXPECT_FALSE(screens[0].emptyAfterLastPrompt);
    const test::RunResult check = test::runProgram(viewer(), dir.path(), {"--check", file.string()});
    EXPECT_NE(check.output.find("screen 2: 0 lines (empty, after the last prompt)\n"), std::string::npos) << check.output;
    EXPECT_EQ(check.status, 0);
    const test::RunResult all = test::runProgram(viewer(), dir.path(), {"--all", "--plain", file.string()});
    EXPECT_NE(all.output.find("── screen 2 · empty, after the last prompt ─"), std::string::npos);
    ASSERT_EQ(test::runProgram(viewer(), dir.path(), {"--html", "page.html", file.string()}).status, 0);
    EXPECT_NE(readFile(dir / "page.html").find("<li>empty, after the last prompt</li>"), std::string::npos);
    // A file that ends after a partly filled page has no such screen.
    EXPECT_EQ(screensOf(convert(dir, kColours, numbered(3))).size(), 1u);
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
