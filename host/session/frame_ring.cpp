#include "session/frame_ring.h"

#include <algorithm>

namespace pmhost {

FrameRing::FrameRing(size_t channels, size_t frames)
    : channels_(channels), capacity_(frames), samples_(channels * frames)
{
}

size_t FrameRing::space() const noexcept
{
    return capacity_ - static_cast<size_t>(written_.load(std::memory_order_relaxed) -
                                           read_.load(std::memory_order_acquire));
}

size_t FrameRing::write(const float* interleaved, size_t frames) noexcept
{
    const uint64_t at = written_.load(std::memory_order_relaxed);
    const size_t n = std::min(frames, space());
    for (size_t done = 0; done < n;) {
        const size_t slot = static_cast<size_t>((at + done) % capacity_);
        const size_t run = std::min(n - done, capacity_ - slot);
        std::copy_n(interleaved + done * channels_, run * channels_, samples_.data() + slot * channels_);
        done += run;
    }
    written_.store(at + n, std::memory_order_release);
    return n;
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
    read_.store(at + n, std::memory_order_release);
    return n;
}

} // namespace pmhost
