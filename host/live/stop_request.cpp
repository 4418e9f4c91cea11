/*
 * Turns console control events (Windows) or SIGINT, SIGTERM and SIGHUP (elsewhere) into one stored
 * number that the main loop polls through the static functions. The handlers only store that
 * value; requested(), signal() and reason() read it, and the destructor puts back the earlier
 * handling.
 */
#include "live/stop_request.h"

#include <csignal>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace pmhost {

#if defined(_WIN32)

namespace {

// Zero means no request; storing the event plus 1 keeps CTRL_C_EVENT, whose value is 0, apart from
// no request.
volatile LONG stopEvent = 0; // the control event + 1
HANDLE finished = nullptr;   // set when the StopRequest goes

BOOL WINAPI onControl(DWORD event)
{
    InterlockedExchange(&stopEvent, static_cast<LONG>(event) + 1);
    // Windows ends the process when this returns from these three: the files come first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(finished, StopRequest::kCloseWaitMilliseconds);
    return TRUE;
}

} // namespace

StopRequest::StopRequest()
{
    stopEvent = 0;
    // A manual-reset event, unset at first: the destructor's SetEvent releases every handler
    // waiting on it, and it stays set for any that come later.
    finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onControl, TRUE);
}

StopRequest::~StopRequest()
{
    SetEvent(finished);
    SetConsoleCtrlHandler(onControl, FALSE);
}

bool StopRequest::requested()
{
    return stopEvent != 0;
}

int StopRequest::signal()
{
    return static_cast<int>(stopEvent);
}

std::string StopRequest::reason()
{
    // Subtracting 1 gives back the control event; for example Ctrl-Break stores 2, which matches
    // CTRL_BREAK_EVENT here.
    switch (stopEvent - 1) {
    case CTRL_C_EVENT:
        return "stopped (Ctrl-C)";
    case CTRL_BREAK_EVENT:
        return "stopped (Ctrl-Break)";
    case CTRL_CLOSE_EVENT:
        return "stopped: the console window was closed";
    case CTRL_LOGOFF_EVENT:
        return "stopped: the user logged off";
    case CTRL_SHUTDOWN_EVENT:
        return "stopped: the system shuts down";
    default:
        return "stopped by console event " + std::to_string(static_cast<int>(stopEvent - 1));
    }
}

#else

namespace {

volatile std::sig_atomic_t stopSignal = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The handlers in place before, indexed as kSignals, for the destructor to put back.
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
    // No flags set and no signals blocked while the handler runs; it only stores the number.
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

#endif

} // namespace pmhost
