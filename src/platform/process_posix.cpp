#include "platform/process.hpp"
#include "platform/process_posix.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace tolmex {

namespace {
bool closedStandard[3] = {};
}  // namespace

bool closedAtStart(int fd) { return fd >= 0 && fd <= 2 && closedStandard[fd]; }

std::size_t largestStreamBuffer() { return static_cast<std::size_t>(-1); }  // no limit

// What a TargetFile's writes meet (a reader gone, a size limit) is made a failed write, not a
// silent end.
void prepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        closedStandard[fd] = ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
        if (closedStandard[fd] && ::open("/dev/null", O_RDWR) != fd) std::_Exit(1);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

std::vector<std::string> programArguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

// A signal ends a run here as it arrives, by the signal itself: nothing is waited for.
void tellWhenInterrupted(const std::string&) {}

const char* environmentValue(const char* name) { return std::getenv(name); }

}  // namespace tolmex
