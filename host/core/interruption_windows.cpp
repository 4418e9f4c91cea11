/*
 * Installs Windows handlers for SIGINT, SIGTERM and SIGBREAK through std::signal. The first signal
 * is recorded and a second one ends the process, as in the POSIX version.
 */
#include "core/interruption.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "core/temporary_files.h"

namespace pmhost {

namespace interruption_detail {
extern std::atomic<int> signalSeen;
}

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGBREAK};
void (*previous[3])(int) = {};

void onSignal(int signal)
{
    int none = 0;
    if (interruption_detail::signalSeen.compare_exchange_strong(none, signal)) {
        // The C runtime resets the handler before it calls it.
        std::signal(signal, onSignal);
        return;
    }
    removeRememberedTemporaries();
    // There is no re-raise here; the exit status of 128 plus the signal's number stands for the
    // signal.
    std::_Exit(128 + signal);
}

} // namespace

InterruptionGuard::InterruptionGuard()
{
    interruption_detail::signalSeen.store(0);
    for (size_t i = 0; i < 3; ++i)
        previous[i] = std::signal(kSignals[i], onSignal);
}

InterruptionGuard::~InterruptionGuard()
{
    // If installing the handler failed, previous holds SIG_ERR, which cannot be put back, so the
    // default action is restored instead.
    for (size_t i = 0; i < 3; ++i)
        std::signal(kSignals[i], previous[i] == SIG_ERR ? SIG_DFL : previous[i]);
}

void endBySignal(int signal)
{
    std::_Exit(128 + signal);
}

} // namespace pmhost
