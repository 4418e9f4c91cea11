// The recording ring between the audio thread and the file writer: frames come out interleaved
// and whole; a cycle without room is lost as a whole and counted.

#include <gtest/gtest.h>

#include <vector>

#include "session/frame_ring.h"

namespace {

TEST(FrameRing, InterleavesWholeCyclesAndCountsWhatDidNotFit)
{
    pmhost::FrameRing ring(2, 8);
    const float left[4] = {1, 2, 3, 4};
    const float right[4] = {-1, -2, -3, -4};
    const float* cycle[2] = {left, right};
    int written = 0;
    while (ring.writeWhole(cycle, 4) && written < 100)
        ++written;
    ASSERT_GE(written, 2);
    EXPECT_EQ(ring.lostFrames(), 4u) << "the cycle that did not fit is lost whole";

    std::vector<float> out(2 * 4 * 100);
    EXPECT_EQ(ring.read(out.data(), 3), 3u);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 6), (std::vector<float>{1, -1, 2, -2, 3, -3}));
    // Room again, and the ring wraps around its end: everything comes back in order.
    EXPECT_TRUE(ring.writeWhole(cycle, 3));
    const size_t expected = size_t(written) * 4 - 3 + 3;
    ASSERT_EQ(ring.read(out.data(), 400), expected);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], -4.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[2 * expected - 2], 3.0f);
    EXPECT_EQ(out[2 * expected - 1], -3.0f);
    EXPECT_EQ(ring.read(out.data(), 16), 0u);
}

} // namespace
