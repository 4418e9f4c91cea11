/*
 * Formats the run's figures into one line and, on a terminal, redraws it in place with a carriage
 * return and an erase-to-end sequence; a mutex keeps updates and messages from interleaving. open_
 * records that a status line is on screen without its newline, so message() clears it first and
 * finish() ends it.
 */
#include "live/status_line.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace pmhost {

std::string formatStatus(const LiveFigures& f)
{
    // Stays empty when serverLoad is negative, so a device without its own figure shows no server
    // part.
    char server[32] = "";
    if (f.serverLoad >= 0)
        std::snprintf(server, sizeof server, ", server %.1f%%", f.serverLoad);
    char line[256];
    std::snprintf(line, sizeof line,
                  "%u Hz, %u frames | DSP %.1f%% (peak %.1f%%%s) | xruns %llu | "
                  "queue drops %llu | %.1f s",
                  f.sampleRate, f.blockSize, f.patchLoad, f.peakLoad, server,
                  static_cast<unsigned long long>(f.xruns), static_cast<unsigned long long>(f.queueDrops),
                  f.seconds);
    return f.note.empty() ? std::string(line) : std::string(line) + " | " + f.note;
}

StatusLine::StatusLine(std::ostream& out, bool terminal) : out_(out), terminal_(terminal)
{
#if defined(_WIN32)
    // The line is redrawn with terminal sequences, which a console obeys once asked to.
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (terminal_ && GetConsoleMode(console, &mode))
        SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#endif
}

bool StatusLine::stdoutIsTerminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) == 1;
#endif
}

void StatusLine::update(const LiveFigures& figures)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Not a terminal: nothing is written and open_ stays false, so message() and finish() write no
    // clearing sequence or newline.
    if (!terminal_)
        return;
    // Carriage return, the line, and erase what an earlier, longer line left.
    out_ << '\r' << formatStatus(figures) << "\x1b[K" << std::flush;
    open_ = true;
}

void StatusLine::message(const std::string& text)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (open_)
        out_ << "\r\x1b[K";
    // The message takes the place the status line had; the next update draws a new status line
    // below it.
    out_ << text << "\n" << std::flush;
    open_ = false;
}

void StatusLine::finish()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (open_)
        out_ << '\n' << std::flush;
    open_ = false;
}

} // namespace pmhost
