#include "live/stop_request.h"

#include <csignal>

namespace pmhost {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3] {};

void onSignal(int number)
{
    stopSignal = number;
}

} // namespace

StopRequest::StopRequest()
{
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < 3; ++i)
        sigaction(kSignals[i], &action, &previous[i]);
}

StopRequest::~StopRequest()
{
    for (size_t i = 0; i < 3; ++i)
        sigaction(kSignals[i], &previous[i], nullptr);
}

bool StopRequest::requested()
{
    return stopSignal != 0;
}

int StopRequest::signal()
{
    return stopSignal;
}

std::string StopRequest::reason()
{
    switch (stopSignal) {
    case SIGINT:
        return "stopped (Ctrl-C)";
    case SIGTERM:
        return "stopped by SIGTERM";
    case SIGHUP:
        return "stopped by SIGHUP (the terminal closed)";
    default:
        return "stopped by signal " + std::to_string(static_cast<int>(stopSignal));
    }
}

} // namespace pmhost
