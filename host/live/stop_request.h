#pragma once
// Ctrl-C and SIGTERM as a request to end a live run cleanly: while a StopRequest lives, those
// signals set a flag that the main loop polls instead of ending the process.
//
// Threads: built and polled on the main thread; the handler only stores a flag.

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
};

} // namespace pmhost
