#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed) as a request to end a live run
// cleanly: while a StopRequest lives, those signals set a flag that the main loop polls instead
// of ending the process. The run's summary says which signal ended it.
//
// Threads: built and polled on the main thread; the handler only stores the signal's number.

#include <string>

namespace pmhost {

class StopRequest {
public:
    StopRequest();
    ~StopRequest(); // puts the previous handlers back
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Whether a stop was asked for; the signal's number, or 0.
    static bool requested();
    static int signal();
    // How the run ended, for the summary: "stopped (Ctrl-C)", "stopped by SIGTERM",
    // "stopped by SIGHUP (the terminal closed)".
    static std::string reason();
};

} // namespace pmhost
