/*
 * Checks the limits of an offline run before it starts, and prints throttled progress lines while
 * it goes. checkRunBounds tests the frame count, then the block size, then the sample rate, and
 * throws HostError on the first value out of range. RunProgress keeps the earliest time the next
 * line may print, and any update before that time returns at once.
 */
#include "audio/run_bounds.h"

#include <string>

#include "core/host_error.h"

namespace pmhost {

void checkRunBounds(int64_t frames, int32_t blockSize, int32_t sampleRate)
{
    if (frames < 0)
        throw HostError("the sample count cannot be negative");
    if (frames > kMaxRunFrames)
        throw HostError("a run of " + std::to_string(frames) + " samples is longer than the " +
                        std::to_string(kMaxRunFrames) + " one run may take");
    if (blockSize < 1 || blockSize > kMaxBlockSize)
        throw HostError("block size " + std::to_string(blockSize) + " is outside 1 to " +
                        std::to_string(kMaxBlockSize));
    if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
        throw HostError("sample rate " + std::to_string(sampleRate) + " is outside " +
                        std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) + " Hz");
}

RunProgress::RunProgress(int64_t totalFrames, std::ostream* out, std::chrono::steady_clock::duration interval)
    : total_(totalFrames), out_(out), interval_(interval), next_(std::chrono::steady_clock::now() + interval)
{
}

void RunProgress::update(int64_t done)
{
    // A total of 0 or less also keeps the percentage below from dividing by zero.
    if (!out_ || total_ <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_)
        return;
    // The next deadline counts from this print, not from the missed one, so a slow caller never
    // gets a burst of catch-up lines. With done 500 and total 2000, the line ends "(25%)".
    next_ = now + interval_;
    *out_ << "pmhost: " << done << " of " << total_ << " samples (" << done * 100 / total_ << "%)\n"
          << std::flush;
}

} // namespace pmhost
