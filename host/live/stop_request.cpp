#include "live/stop_request.h"

#include <csignal>

namespace pmhost {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
struct sigaction previousInt {};
struct sigaction previousTerm {};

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
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

StopRequest::~StopRequest()
{
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

bool StopRequest::requested()
{
    return stopSignal != 0;
}

int StopRequest::signal()
{
    return stopSignal;
}

} // namespace pmhost
