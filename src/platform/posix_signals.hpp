#pragma once

#include <pthread.h>

#include <csignal>
#include <vector>

namespace tolmex {

// Every signal whose default action ends the process and that a handler can catch, the
// real-time ones included, found at run time (SIGRTMIN and SIGRTMAX vary with the C library).
inline std::vector<int> endingSignals() {
    std::vector<int> signals;
    for (int signal = 1; signal < NSIG; ++signal) {
        switch (signal) {
            case SIGKILL: case SIGSTOP:                                 // cannot be caught
            case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH:     // ignored by default
            case SIGTSTP: case SIGTTIN: case SIGTTOU:                   // stop, not end
                continue;
            default:
                signals.push_back(signal);
        }
    }
    return signals;
}

// Installs `handler` for each signal that is not ignored: a signal ignored when the program
// started stays ignored. The handler is reset on entry and the signal not blocked, so that a
// handler that raises it again ends the process as the signal would have. Numbers the C
// library keeps for itself are refused by sigaction and so left alone. One call a signal: each
// is installed and what it had read back at once, under a mask of them all, so that one that
// was ignored and comes meanwhile is dropped when it is ignored again.
inline void handleUnlessIgnored(void (*handler)(int), const std::vector<int>& signals) {
    sigset_t all, before;
    sigemptyset(&all);
    for (const int signal : signals) sigaddset(&all, signal);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : signals) {
        struct sigaction was {};
        if (::sigaction(signal, &action, &was) == 0 && was.sa_handler == SIG_IGN) ::sigaction(signal, &was, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Every signal held back for as long as this lives: while an in-place target is overwritten or
// an unnamed file has its name for the rename, so that only SIGKILL (or a stop followed by one)
// can cut that short, and while a thread is started, which keeps the mask it starts with.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

}  // namespace tolmex
