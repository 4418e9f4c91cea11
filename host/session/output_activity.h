#pragma once
// Where a recorded output carried signal, for the summary: runs of non-zero samples and the
// peak, gathered block by block. A block that is all signal or all silence costs one pass of a
// compare and a max per sample; only a block of both is walked sample by sample. The first
// kKeptRuns runs are kept, the rest only counted, so a summary stays short and memory small
// whatever the signal.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pmhost {

struct OutputActivity {
    static constexpr size_t kKeptRuns = 8;

    std::string pin;   // instance.pin
    std::string file;  // as written
    std::vector<std::pair<int64_t, int64_t>> runs;  // [first, end), the first kKeptRuns
    int64_t moreRuns = 0;  // runs after those
    float peak = 0;

    // Notes `frames` samples starting at sample `position` (blocks in order).
    void note(const float* samples, int32_t frames, int64_t position);

private:
    void addRun(int64_t first, int64_t end);

    int64_t lastEnd_ = -1;  // where the last run ended
};

} // namespace pmhost
