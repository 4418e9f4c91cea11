#pragma once
// How much of each audio cycle the patch takes: the audio thread marks the start and end of its
// work, the main thread reads the share of the time available (a cycle's frames at the
// server's rate) spent working, averaged and at its highest since the last reading.
//
// Threads: begin()/end() on the audio thread (no allocation, no lock: a clock read and a few
// atomic additions); take() on one other thread.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pmhost {

class CycleMeter {
public:
    explicit CycleMeter(uint32_t sampleRate) : sampleRate_(sampleRate) {}

    // Audio thread.
    void begin() noexcept { start_ = std::chrono::steady_clock::now(); }
    void end(uint32_t frames) noexcept;

    struct Reading {
        double averagePercent = 0.0;
        double peakPercent = 0.0;
        uint64_t cycles = 0;
    };
    // The figures since the last take(), and a fresh start.
    Reading take() noexcept;

private:
    uint32_t sampleRate_;
    std::chrono::steady_clock::time_point start_{};
    std::atomic<uint64_t> busyNanoseconds_{0};
    std::atomic<uint64_t> availableNanoseconds_{0};
    std::atomic<uint64_t> peakPerMillion_{0};
    std::atomic<uint64_t> cycles_{0};
};

} // namespace pmhost
