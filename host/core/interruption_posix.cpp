/*
 * Installs POSIX handlers for SIGINT, SIGTERM and SIGHUP with sigaction while an InterruptionGuard
 * lives, and restores the saved actions from previous when it goes.
 */
#include "core/interruption.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "core/temporary_files.h"

namespace pmhost {

namespace interruption_detail {
extern std::atomic<int> signalSeen;
}

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3];

void onSignal(int signal)
{
    int none = 0;
    // The exchange succeeds only for the first signal, which records its number and returns; any
    // later signal finds a nonzero value and falls through.
    if (interruption_detail::signalSeen.compare_exchange_strong(none, signal))
        return;
    // Asked again: the run did not stop in time. Nothing temporary stays.
    removeRememberedTemporaries();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    // Reached only if raising the signal under its default action did not end the process.
    _exit(128 + signal);
}

} // namespace

InterruptionGuard::InterruptionGuard()
{
    interruption_detail::signalSeen.store(0);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the handler resume instead of failing.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < 3; ++i)
        sigaction(kSignals[i], &action, &previous[i]);
}

InterruptionGuard::~InterruptionGuard()
{
    for (size_t i = 0; i < 3; ++i)
        sigaction(kSignals[i], &previous[i], nullptr);
}

void endBySignal(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // The signal is unblocked so that the raise is delivered instead of being held pending.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

} // namespace pmhost
