#include "live/sample_ring.h"

#include <jack/ringbuffer.h>

#include <algorithm>

namespace pmhost {

SampleRing::SampleRing(size_t channels, size_t frames)
    : channels_(std::max<size_t>(channels, 1)),
      ring_(jack_ringbuffer_create(channels_ * std::max<size_t>(frames, 1) * sizeof(float) + 1))
{
    jack_ringbuffer_mlock(ring_);
}

SampleRing::~SampleRing()
{
    jack_ringbuffer_free(ring_);
}

bool SampleRing::write(const float* const* channelData, uint32_t frames) noexcept
{
    const size_t frameBytes = channels_ * sizeof(float);
    if (jack_ringbuffer_write_space(ring_) < frames * frameBytes) {
        lost_.fetch_add(frames, std::memory_order_relaxed);
        return false;
    }
    // Interleaved, sample by sample: space was checked above, so every write fits.
    for (uint32_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels_; ++c)
            jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(&channelData[c][i]), sizeof(float));
    return true;
}

size_t SampleRing::read(float* interleaved, size_t maxFrames) noexcept
{
    const size_t frameBytes = channels_ * sizeof(float);
    const size_t frames = std::min(maxFrames, jack_ringbuffer_read_space(ring_) / frameBytes);
    jack_ringbuffer_read(ring_, reinterpret_cast<char*>(interleaved), frames * frameBytes);
    return frames;
}

} // namespace pmhost
