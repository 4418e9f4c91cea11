#pragma once
// The one-line report of a live run on a terminal: the server's rate and block size, how much
// of each cycle the patch takes, late cycles and values the queues dropped. Redrawn in place;
// nothing is written when standard output is not a terminal.
//
// Threads: any; one line at a time (the run keeper updates it, the main thread adds news).

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace pmhost {

struct LiveFigures {
    uint32_t sampleRate = 0;
    uint32_t blockSize = 0;
    double patchLoad = 0.0;   // percent of the cycles' time spent in the patch, last interval
    double peakLoad = 0.0;    // the highest single cycle of the interval, percent
    double serverLoad = 0.0;  // the server's own figure, percent (negative: the device has none)
    uint64_t xruns = 0;
    uint64_t queueDrops = 0;
    double seconds = 0.0;     // played so far
    std::string note;         // the latest news (a module reloaded, or why not), if any
};

// "48000 Hz, 256 frames | DSP 2.1% (peak 3.0%, server 4.5%) | xruns 0 | queue drops 0 | 12.5 s",
// then " | " and the note, if any.
std::string formatStatus(const LiveFigures& figures);

class StatusLine {
public:
    // Shows on `out` only when `terminal` is true (see stdoutIsTerminal()).
    StatusLine(std::ostream& out, bool terminal);
    ~StatusLine() { finish(); }

    // Whether standard output is a terminal.
    static bool stdoutIsTerminal();

    bool shown() const { return terminal_; }
    // Replaces the line with `figures`.
    void update(const LiveFigures& figures);
    // A line of its own above the status line (on a terminal or not): news of the run.
    void message(const std::string& text);
    // Ends the line, so that what follows starts on a fresh one.
    void finish();

private:
    std::ostream& out_;
    bool terminal_;
    bool open_ = false;
    std::mutex mutex_;
};

} // namespace pmhost
