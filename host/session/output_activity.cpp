#include "session/output_activity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pmhost {

void OutputActivity::addRun(int64_t first, int64_t end)
{
    if (lastEnd_ == first) {
        lastEnd_ = end;
        if (moreRuns == 0 && !runs.empty())
            runs.back().second = end;
        return;
    }
    lastEnd_ = end;
    if (runs.size() < kKeptRuns)
        runs.push_back({first, end});
    else
        ++moreRuns;
}

void OutputActivity::note(const float* samples, int32_t frames, int64_t position)
{
    // On the bits of each sample, so that the compiler does both sums four or eight samples at
    // a time: without the sign bit a float orders as an integer does and zero is 0. Bits above
    // infinity's are a NaN, which counts as signal but not towards the peak; a block that has
    // one takes its peak again the slow way.
    constexpr int32_t kMagnitude = 0x7fffffff;
    constexpr int32_t kInfinity = 0x7f800000;
    int32_t peakBits = 0;
    int32_t zeros = 0;
    for (int32_t i = 0; i < frames; ++i) {
        int32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        const int32_t magnitude = bits & kMagnitude;
        peakBits = magnitude > peakBits ? magnitude : peakBits;
        zeros += magnitude == 0 ? 1 : 0;
    }
    float blockPeak;
    if (peakBits > kInfinity) {
        blockPeak = 0;
        for (int32_t i = 0; i < frames; ++i)
            blockPeak = blockPeak < std::fabs(samples[i]) ? std::fabs(samples[i]) : blockPeak;
    } else {
        std::memcpy(&blockPeak, &peakBits, sizeof blockPeak);
    }
    peak = std::max(peak, blockPeak);
    if (zeros == frames)
        return;
    if (zeros == 0) {
        addRun(position, position + frames);
        return;
    }
    for (int32_t i = 0; i < frames;) {
        if (samples[i] == 0.0f) {
            ++i;
            continue;
        }
        const int32_t first = i;
        while (i < frames && samples[i] != 0.0f)
            ++i;
        addRun(position + first, position + i);
    }
}

} // namespace pmhost
