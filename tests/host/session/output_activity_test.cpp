// A recorded output's activity: runs of signal across blocks, the peak, and the samples that
// are easy to get wrong on the bits (negative zero is silence, a NaN is signal but no peak,
// infinity is a peak).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "session/output_activity.h"

namespace {

using Runs = std::vector<std::pair<int64_t, int64_t>>;

struct Case {
    const char* name;
    std::vector<std::vector<float>> blocks;  // noted one after another
    Runs runs;
    float peak;
};

TEST(OutputActivity, GathersRunsAndPeakAcrossBlocks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"silence", {{0, 0, 0, 0}, {0, 0}}, {}, 0},
        {"negative zero is silence", {{-0.0f, 0, -0.0f, 0}}, {}, 0},
        {"all signal joins across blocks", {{0.5f, -0.75f}, {0.25f, 0.1f}}, {{0, 4}}, 0.75f},
        {"mixed blocks", {{0, 0.5f, 0.5f, 0}, {0, 0, -1, 0}}, {{1, 3}, {6, 7}}, 1.0f},
        {"a run that ends a block goes on into the next", {{0, 0.5f}, {0.5f, 0}}, {{1, 3}}, 0.5f},
        {"a NaN is signal but not the peak", {{0, nan, 0.25f, 0}}, {{1, 3}}, 0.25f},
        {"a block of NaN alone", {{nan, nan}}, {{0, 2}}, 0},
        {"infinity is the peak", {{-inf, 0.5f}}, {{0, 2}}, inf},
        {"the smallest denormal is signal", {{0, std::numeric_limits<float>::denorm_min()}}, {{1, 2}},
         std::numeric_limits<float>::denorm_min()},
    };
    for (const Case& c : cases) {
        pmhost::OutputActivity a;
        int64_t at = 0;
        for (const auto& block : c.blocks) {
            a.note(block.data(), static_cast<int32_t>(block.size()), at);
            at += static_cast<int64_t>(block.size());
        }
        EXPECT_EQ(a.runs, c.runs) << c.name;
        EXPECT_EQ(a.peak, c.peak) << c.name;
        EXPECT_EQ(a.moreRuns, 0) << c.name;
    }
}

TEST(OutputActivity, KeepsTheFirstRunsAndCountsTheRest)
{
    // Every other sample of a long block is signal: one run each.
    std::vector<float> block(1000, 0.0f);
    for (size_t i = 1; i < block.size(); i += 2)
        block[i] = 0.5f;
    pmhost::OutputActivity a;
    a.note(block.data(), static_cast<int32_t>(block.size()), 0);
    ASSERT_EQ(a.runs.size(), pmhost::OutputActivity::kKeptRuns);
    EXPECT_EQ(a.runs.front(), (std::pair<int64_t, int64_t>{1, 2}));
    EXPECT_EQ(a.runs.back(), (std::pair<int64_t, int64_t>{15, 16}));
    EXPECT_EQ(a.moreRuns, 500 - static_cast<int64_t>(pmhost::OutputActivity::kKeptRuns));
}

} // namespace
