#pragma once
// What a live run says when a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) ends it:
// while a CrashReport lives, such a signal writes one line to standard error naming the
// processor instance whose `process` the audio thread was in (or the thread it came from when
// none was), lets the run's keeper thread write what the audio thread handed over (a crash on
// the audio thread only: audioThreadCrashed), finishes the take's WAV headers
// (TakeHeaders::finishNow), and then lets the signal take its course (the handler that was
// there before, by default the end of the process with that signal). The lines are made up
// front; the handler only picks one and writes it, with write(2): it allocates nothing and takes
// no lock.
//
// On Windows an unhandled exception (an access violation, say) does the same through the
// process's unhandled-exception filter, and abort() through SIGABRT; the line names the
// exception and its code, and the process ends with that code as its exit status.
//
// Threads: built and destroyed on the main thread; the handler runs on whichever thread faults.
// Ownership: the engine must outlive the report.

#include <string>
#include <vector>

#include "engine/engine.h"
#include "patch/patch.h"

namespace pmhost {

class CrashReport {
public:
    CrashReport(const Patch& patch, const Engine& engine);
    ~CrashReport(); // puts the previous handlers back
    CrashReport(const CrashReport&) = delete;
    CrashReport& operator=(const CrashReport&) = delete;

    // The calling thread is the audio thread (called there, once per cycle: a store to a
    // thread-local flag).
    static void markAudioThread() noexcept;

    // A crash on the audio thread leaves the other threads sound: the handler waits (up to half
    // a second) for the thread that drains the take (live/run_keeper.h) to write what the audio
    // thread handed over (the take's samples, the event log with the value that was being
    // delivered) before the headers are finished. That thread asks audioThreadCrashed() as it
    // goes round, writes, and calls written(); it, and the main thread, must then go on no
    // further (the process ends from the handler).
    static bool audioThreadCrashed() noexcept;
    static void written() noexcept;
};

} // namespace pmhost
