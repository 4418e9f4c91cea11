#pragma once
// Interleaved frames from one thread to another without a lock: a ring of fixed size, allocated
// up front. A live run reads its input files ahead of the callback through one, and carries the
// recorded outputs from the audio thread to the thread that writes the files through another:
// there a cycle that finds too little room writes nothing and counts its frames as lost.
//
// Threads: write(), writeWhole() and finish() on one thread, read() on one other thread; the
// rest on either.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pmhost {

class FrameRing {
public:
    // Room for `frames` frames of `channels` channels (at least one of each).
    FrameRing(size_t channels, size_t frames);
    FrameRing(const FrameRing&) = delete;
    FrameRing& operator=(const FrameRing&) = delete;

    size_t channels() const { return channels_; }
    // Writer: frames there is room for now.
    size_t space() const noexcept;
    // Writer: up to `frames` frames from `interleaved`; returns those taken.
    size_t write(const float* interleaved, size_t frames) noexcept;
    // Writer: one cycle, channel c's samples at channelData[c][0..frames), interleaved as they go
    // in. Returns false (and counts the frames lost) when there is no room for all of them.
    bool writeWhole(const float* const* channelData, size_t frames) noexcept;
    uint64_t lostFrames() const noexcept { return lost_.load(std::memory_order_relaxed); }
    // Writer: nothing more will come.
    void finish() noexcept { finished_.store(true, std::memory_order_release); }
    // Reader: up to `frames` frames into `interleaved`; returns those read.
    size_t read(float* interleaved, size_t frames) noexcept;
    // Reader: finish() was called (frames written before it may still wait to be read).
    bool finished() const noexcept { return finished_.load(std::memory_order_acquire); }

private:
    size_t channels_;
    size_t capacity_;  // frames
    std::vector<float> samples_;
    std::atomic<uint64_t> written_{0};  // frames, ever
    std::atomic<uint64_t> read_{0};
    std::atomic<uint64_t> lost_{0};
    std::atomic<bool> finished_{false};
};

} // namespace pmhost
