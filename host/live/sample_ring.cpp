/*
 * A ring with one writer and one reader. written_ and read_ only grow, and a frame's slot is its
 * count modulo the capacity, so their difference is the fill level with no wrap case. Each side
 * loads its own counter relaxed and the other's with acquire, and publishes with release after
 * copying.
 */
#include "live/sample_ring.h"

#include <algorithm>

namespace pmhost {

// At least one channel and one frame, so the modulo below never divides by zero.
SampleRing::SampleRing(size_t channels, size_t frames)
    : channels_(std::max<size_t>(channels, 1)), capacity_(std::max<size_t>(frames, 1)),
      samples_(channels_ * capacity_, 0.0f)
{
}

bool SampleRing::write(const float* const* channelData, uint32_t frames) noexcept
{
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t read = read_.load(std::memory_order_acquire);
    // For example, capacity 1024 with 1000 written and 100 read leaves 124 free, so a 256-frame
    // cycle is dropped whole.
    if (capacity_ - (written - read) < frames) {
        lost_.fetch_add(frames, std::memory_order_relaxed);
        return false;
    }
    // Interleaved, frame by frame: space was checked above, so every frame fits.
    for (uint32_t i = 0; i < frames; ++i) {
        float* frame = samples_.data() + ((written + i) % capacity_) * channels_;
        for (size_t c = 0; c < channels_; ++c)
            frame[c] = channelData[c][i];
    }
    written_.store(written + frames, std::memory_order_release);
    return true;
}

size_t SampleRing::read(float* interleaved, size_t maxFrames) noexcept
{
    const uint64_t read = read_.load(std::memory_order_relaxed);
    const uint64_t written = written_.load(std::memory_order_acquire);
    const size_t frames = std::min<size_t>(maxFrames, static_cast<size_t>(written - read));
    for (size_t i = 0; i < frames; ++i)
        std::copy_n(samples_.data() + ((read + i) % capacity_) * channels_, channels_, interleaved + i * channels_);
    read_.store(read + frames, std::memory_order_release);
    return frames;
}

} // namespace pmhost
