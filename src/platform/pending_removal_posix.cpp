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
struct PendingName {
    volatile std::sig_atomic_t set = 0;
    int folder = AT_FDCWD;
    char name[PATH_MAX + 1];
};
PendingName pending[2];

extern "C" void undoAndStop(int signal) {
    const int saved = errno;
    for (PendingName& entry : pending) {
        if (entry.set != 0) ::unlinkat(entry.folder, entry.name, 0);
        entry.set = 0;
    }
    errno = saved;
    // The handler was reset on entry, and the signal is not blocked: it now ends the process.
    ::raise(signal);
}
}  // namespace

// The handlers are installed when there is first something to undo: a run that writes an
// unnamed file and takes no lock leaves nothing behind whatever ends it, and needs none.
void removeOnSignal(Pending which, int folder, const std::string& name) {
    static bool installed = false;
    if (!installed) {
        handleUnlessIgnored(undoAndStop, endingSignals());
        installed = true;
    }
    PendingName& entry = pending[static_cast<int>(which)];
    entry.set = 0;
    entry.folder = folder;
    const std::size_t length = name.copy(entry.name, PATH_MAX);
    entry.name[length] = '\0';
    entry.set = 1;
}

void keepOnSignal(Pending which) { pending[static_cast<int>(which)].set = 0; }

}  // namespace tolmex
