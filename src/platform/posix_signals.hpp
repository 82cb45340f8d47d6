#pragma once

#include <csignal>
#include <initializer_list>

namespace tolmex {

// Installs `handler` for each signal that is not ignored: a signal ignored when the program
// started stays ignored. The handler is reset on entry and the signal not blocked, so that a
// handler that raises it again ends the process as the signal would have.
inline void handleUnlessIgnored(void (*handler)(int), std::initializer_list<int> signals) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : signals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace tolmex
