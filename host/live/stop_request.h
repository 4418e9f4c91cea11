#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed) as a request to end a live run
// cleanly: while a StopRequest lives, those signals set a flag that the main loop polls instead
// of ending the process. The run's summary says which signal ended it.
//
// On Windows the console's control events do the same (SetConsoleCtrlHandler): Ctrl-C,
// Ctrl-Break, and the console window closed, the user logging off or the system shutting down.
// For the last three Windows ends the process once the handler returns, so the handler waits
// (at most kCloseWait) until the StopRequest is destroyed, the take's files finished by then.
//
// Threads: built and polled on the main thread; the handler only stores the signal's number
// (on Windows it runs on a thread of its own, and waits there as said).

#include <string>

namespace pmhost {

class StopRequest {
public:
    StopRequest();
    ~StopRequest(); // puts the previous handlers back
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // How long a console that closes waits for the run to finish its files (Windows allows 5 s).
    static constexpr int kCloseWaitMilliseconds = 4500;

    // Whether a stop was asked for; the signal's number (Windows: the control event's, plus 1),
    // or 0.
    static bool requested();
    static int signal();
    // How the run ended, for the summary: "stopped (Ctrl-C)", "stopped by SIGTERM",
    // "stopped by SIGHUP (the terminal closed)", "stopped: the console window was closed".
    static std::string reason();
};

} // namespace pmhost
