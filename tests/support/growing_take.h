#pragma once
// A live run's recording read while it grows: pmhost brings each WAV file's header up to what it
// holds every quarter of a second and flushes the event log as it goes, so a test can wait for
// what it needs to be played instead of sleeping for a while.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "io/wav_file.h"

namespace pmtest {

// The frames a growing recording's header counts so far; 0 while it is not there or is caught
// between writes.
inline int64_t recordedFrames(const std::filesystem::path& wav)
{
    try {
        return pmhost::io::readAudioFile(wav).frames;
    } catch (const std::exception&) {
        return 0;
    }
}

// Waits until the recording counts more than `frames` frames; false when `limit` passes first.
inline bool recordedPast(const std::filesystem::path& wav, int64_t frames,
                         std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (recordedFrames(wav) > frames)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The lines of an event log that hold `part`.
inline std::vector<std::string> loggedLines(const std::filesystem::path& log, const std::string& part)
{
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// Waits until the event log holds `count` lines with `part` and returns those it holds then
// (fewer when `limit` passes first).
inline std::vector<std::string> awaitLogged(const std::filesystem::path& log, const std::string& part, size_t count,
                                            std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    std::vector<std::string> lines;
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        lines = loggedLines(log, part);
        if (lines.size() >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lines;
}

} // namespace pmtest
