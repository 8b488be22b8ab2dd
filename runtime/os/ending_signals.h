// The signals whose default action ends the process and that a handler can catch: those
// the run-time puts the console back on, and those the runners clean up their files on.
#pragma once

#include <csignal>
#include <iterator>
#include <vector>

namespace rt {

// SIGCHLD belongs to the child collector; SIGURG and SIGWINCH are ignored by default;
// SIGKILL cannot be caught. The real-time signals, whose default is the same, come on top.
inline constexpr int EndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
};

// EndingSignals and the real-time signals, SIGRTMIN to SIGRTMAX (which the C library
// reports at run time).
inline std::vector<int> allEndingSignals()
{
    std::vector<int> all(std::begin(EndingSignals), std::end(EndingSignals));
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        all.push_back(sig);
    return all;
}

} // namespace rt
