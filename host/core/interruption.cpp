/*
 * Holds the one flag the signal handlers set: the first signal's number, or 0. It is stored
 * atomically so any thread can poll it, and checkInterruption turns a nonzero value into an
 * Interrupted exception carrying the signal's name.
 */
#include "core/interruption.h"

#include <atomic>
#include <csignal>

namespace pmhost {

namespace interruption_detail {
std::atomic<int> signalSeen{0};
}

Interrupted::Interrupted(int signal) : signal_(signal), text_("interrupted by " + signalName(signal)) {}

int interruptionSignal()
{
    return interruption_detail::signalSeen.load(std::memory_order_relaxed);
}

void checkInterruption()
{
    if (const int signal = interruptionSignal())
        throw Interrupted(signal);
}

std::string signalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#if defined(SIGHUP)
    case SIGHUP: return "SIGHUP";
#endif
#if defined(SIGBREAK)
    case SIGBREAK: return "SIGBREAK";
#endif
    default: return "signal " + std::to_string(signal);
    }
}

} // namespace pmhost
