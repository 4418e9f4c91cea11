#pragma once
// Carries a recording's samples from the audio thread to the thread that writes the files: a
// lock-free ring of interleaved frames, allocated up front. A cycle that
// finds too little room writes nothing and counts its frames as lost; the writer reports them.
//
// Threads: write() on the audio thread only, read() on one other thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pmhost {

class SampleRing {
public:
    // Room for `frames` frames of `channels` channels.
    SampleRing(size_t channels, size_t frames);
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    size_t channels() const { return channels_; }

    // Audio thread: one cycle, channel c's samples at channelData[c][0..frames). Returns false
    // (and counts the frames lost) when there is no room for all of them.
    bool write(const float* const* channelData, uint32_t frames) noexcept;
    // Reader: up to `maxFrames` interleaved frames into `interleaved`; returns the frames read.
    size_t read(float* interleaved, size_t maxFrames) noexcept;

    uint64_t lostFrames() const noexcept { return lost_.load(std::memory_order_relaxed); }

private:
    size_t channels_;
    size_t capacity_; // frames
    std::vector<float> samples_;
    std::atomic<uint64_t> written_{0}; // frames, ever
    std::atomic<uint64_t> read_{0};
    std::atomic<uint64_t> lost_{0};
};

} // namespace pmhost
