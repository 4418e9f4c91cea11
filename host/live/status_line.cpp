#include "live/status_line.h"

#include <cstdio>
#include <unistd.h>

namespace pmhost {

std::string formatStatus(const LiveFigures& f)
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "%u Hz, %u frames | DSP %.1f%% (peak %.1f%%, server %.1f%%) | xruns %llu | "
                  "queue drops %llu | %.1f s",
                  f.sampleRate, f.blockSize, f.patchLoad, f.peakLoad, f.serverLoad,
                  static_cast<unsigned long long>(f.xruns), static_cast<unsigned long long>(f.queueDrops),
                  f.seconds);
    return f.note.empty() ? std::string(line) : std::string(line) + " | " + f.note;
}

bool StatusLine::stdoutIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

void StatusLine::update(const LiveFigures& figures)
{
    if (!terminal_)
        return;
    // Carriage return, the line, and erase what an earlier, longer line left.
    out_ << '\r' << formatStatus(figures) << "\x1b[K" << std::flush;
    open_ = true;
}

void StatusLine::message(const std::string& text)
{
    if (open_)
        out_ << "\r\x1b[K";
    out_ << text << "\n" << std::flush;
    open_ = false;
}

void StatusLine::finish()
{
    if (open_)
        out_ << '\n' << std::flush;
    open_ = false;
}

} // namespace pmhost
