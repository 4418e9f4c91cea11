/*
 * A lock-free ring of interleaved float frames between one writer and one reader: two counters
 * that only grow locate slots modulo the capacity, and each side stores its own counter with
 * release after copying and loads the other's with acquire, so a frame is seen only once it is
 * complete.
 */
#include "session/frame_ring.h"

#include <algorithm>

namespace pmhost {

// Clamping both to at least 1 keeps the modulo in the copy loops from dividing by zero.
FrameRing::FrameRing(size_t channels, size_t frames)
    : channels_(std::max<size_t>(channels, 1)), capacity_(std::max<size_t>(frames, 1)),
      samples_(channels_ * capacity_, 0.0f)
{
}

size_t FrameRing::space() const noexcept
{
    // Both counters only grow, so their difference is the number of frames the ring holds now.
    return capacity_ - static_cast<size_t>(written_.load(std::memory_order_relaxed) -
                                           read_.load(std::memory_order_acquire));
}

size_t FrameRing::write(const float* interleaved, size_t frames) noexcept
{
    const uint64_t at = written_.load(std::memory_order_relaxed);
    const size_t n = std::min(frames, space());
    for (size_t done = 0; done < n;) {
        const size_t slot = static_cast<size_t>((at + done) % capacity_);
        // A copy that crosses the end of the ring splits in two: with capacity 8, at 6 and n 5, it
        // copies 2 frames to slots 6 and 7, then 3 to slots 0 to 2.
        const size_t run = std::min(n - done, capacity_ - slot);
        std::copy_n(interleaved + done * channels_, run * channels_, samples_.data() + slot * channels_);
        done += run;
    }
    written_.store(at + n, std::memory_order_release);
    return n;
}

bool FrameRing::writeWhole(const float* const* channelData, size_t frames) noexcept
{
    // All or nothing, so a cycle is never split between the ring and the lost count.
    if (space() < frames) {
        lost_.fetch_add(frames, std::memory_order_relaxed);
        return false;
    }
    const uint64_t at = written_.load(std::memory_order_relaxed);
    for (size_t i = 0; i < frames; ++i) {
        float* frame = samples_.data() + static_cast<size_t>((at + i) % capacity_) * channels_;
        for (size_t c = 0; c < channels_; ++c)
            frame[c] = channelData[c][i];
    }
    written_.store(at + frames, std::memory_order_release);
    return true;
}

size_t FrameRing::read(float* interleaved, size_t frames) noexcept
{
    const uint64_t at = read_.load(std::memory_order_relaxed);
    const size_t available = static_cast<size_t>(written_.load(std::memory_order_acquire) - at);
    const size_t n = std::min(frames, available);
    for (size_t done = 0; done < n;) {
        const size_t slot = static_cast<size_t>((at + done) % capacity_);
        const size_t run = std::min(n - done, capacity_ - slot);
        std::copy_n(samples_.data() + slot * channels_, run * channels_, interleaved + done * channels_);
        done += run;
    }
    // Release lets the writer's acquire in space() see these slots as free before it reuses them.
    read_.store(at + n, std::memory_order_release);
    return n;
}

} // namespace pmhost
