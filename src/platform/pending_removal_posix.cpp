#include "platform/pending_removal_posix.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/posix_signals.hpp"

namespace tolmex {

namespace {
// Kept where the handler can reach it without allocating.
volatile std::sig_atomic_t pending = 0;
int pendingFolder = AT_FDCWD;
char pendingName[PATH_MAX + 1];

extern "C" void undoAndStop(int signal) {
    const int saved = errno;
    if (pending != 0) ::unlinkat(pendingFolder, pendingName, 0);
    pending = 0;
    errno = saved;
    // The handler was reset on entry, and the signal is not blocked: it now ends the process.
    ::raise(signal);
}
}  // namespace

// The handlers are installed when there is first something to undo: a run that writes an
// unnamed file leaves nothing behind whatever ends it, and needs none.
void removeOnSignal(int folder, const std::string& name) {
    static bool installed = false;
    if (!installed) {
        handleUnlessIgnored(undoAndStop, endingSignals());
        installed = true;
    }
    pending = 0;
    pendingFolder = folder;
    const std::size_t length = name.copy(pendingName, PATH_MAX);
    pendingName[length] = '\0';
    pending = 1;
}

void keepOnSignal() { pending = 0; }

}  // namespace tolmex
