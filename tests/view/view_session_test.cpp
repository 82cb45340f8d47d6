// The viewer on a terminal (a pseudo-terminal here): one screen at a time, single keys, and
// the terminal left as it was however the session ends.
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
