#pragma once
// A user's request to stop an offline run: SIGINT (Ctrl-C), SIGTERM or SIGHUP (on Windows
// Ctrl-C and Ctrl-Break). While an InterruptionGuard lives, the first such signal is noted and
// the run stops at its next block (checkInterruption() throws Interrupted), unwinding as a
// failure does, so that every temporary file is removed and the command can say what stays. A
// second signal, for a run that does not come back (a processor stuck in its call), removes the
// temporary files at once (core/temporary_files.h) and ends the process by that signal.

#include <exception>
#include <string>

namespace pmhost {

class Interrupted : public std::exception {
public:
    explicit Interrupted(int signal);
    const char* what() const noexcept override { return text_.c_str(); }
    int signal() const { return signal_; }
    // The files the stopped run left (finished before it stopped), for the message.
    const std::string& left() const { return left_; }
    void setLeft(std::string left) { left_ = std::move(left); }

private:
    int signal_;
    std::string text_;
    std::string left_;
};

class InterruptionGuard {
public:
    InterruptionGuard();   // installs the handlers (one guard at a time)
    ~InterruptionGuard();  // puts the previous ones back
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;
};

// The signal that asked to stop, or 0. Any thread.
int interruptionSignal();
// Throws Interrupted when a signal asked to stop. Any thread.
void checkInterruption();
// "SIGINT", "SIGTERM", ...
std::string signalName(int signal);
// Ends the process as the signal would have (the shell then sees the usual status, 128 plus
// the signal's number); Windows: exit status 128 plus the signal's number.
[[noreturn]] void endBySignal(int signal);

} // namespace pmhost
