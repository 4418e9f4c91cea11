#include "session/output_activity.h"

#include <algorithm>
#include <cmath>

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
    float blockPeak = 0;
    int32_t zeros = 0;
    for (int32_t i = 0; i < frames; ++i) {
        const float v = std::fabs(samples[i]);
        blockPeak = blockPeak < v ? v : blockPeak;
        zeros += v == 0.0f ? 1 : 0;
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
