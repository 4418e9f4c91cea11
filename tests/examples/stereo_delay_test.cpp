// StereoDelay.pmx through the host library: the constant-power pan law (left^2 + right^2 = 1 at
// every position, -3 dB each at the centre) and the echoes bouncing left and right on exact
// samples at `feedback` times the one before.

#include <gtest/gtest.h>

#include "example_kit.h"

namespace {

TEST(StereoDelay, PansAtConstantPower)
{
    struct Case {
        float pan, left, right;
    };
    const Case cases[] = {{-1, 1, 0}, {-0.5f, 0.92388f, 0.38268f}, {0, 0.70711f, 0.70711f}, {0.5f, 0.38268f, 0.92388f},
                          {1, 0, 1}};
    pmtest::Example delay("StereoDelay");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.pan);
        auto r = delay.run();
        r->queueFloat(0, delay.pin("pan"), c.pan);
        r->queueFloat(0, delay.pin("echo"), 0.0f);
        r->runBlock(64);
        for (int32_t i = 0; i < 64; ++i) {
            r->buffer(delay.pin("audioIn"))[static_cast<size_t>(i)] = 0.5f;
        }
        r->runBlock(64);
        const float l = r->buffer(delay.pin("left"))[10] / 0.5f, rt = r->buffer(delay.pin("right"))[10] / 0.5f;
        EXPECT_NEAR(l, c.left, 1e-4f);
        EXPECT_NEAR(rt, c.right, 1e-4f);
        EXPECT_NEAR(l * l + rt * rt, 1.0f, 1e-4f);
    }
}

TEST(StereoDelay, EchoesBounceLeftThenRightOnExactSamples)
{
    pmtest::Example delay("StereoDelay");
    auto r = delay.run();
    r->queueFloat(0, delay.pin("pan"), 0.0f);
    r->queueFloat(0, delay.pin("timeMs"), 10.0f); // 480 samples
    r->queueFloat(0, delay.pin("feedback"), 0.5f);
    r->queueFloat(0, delay.pin("echo"), 1.0f);
    std::vector<float> left, right;
    for (int b = 0; b < 40; ++b) {
        auto in = r->buffer(delay.pin("audioIn"));
        for (int32_t i = 0; i < 64; ++i)
            in[static_cast<size_t>(i)] = (b * 64 + i == 100) ? 1.0f : 0.0f;
        r->runBlock(64);
        auto l = r->buffer(delay.pin("left")), rt = r->buffer(delay.pin("right"));
        left.insert(left.end(), l.begin(), l.begin() + 64);
        right.insert(right.end(), rt.begin(), rt.begin() + 64);
    }
    // (sample, left, right): the dry impulse at the centre, then 1, 0.5, 0.25 ... alternating.
    const std::vector<std::tuple<size_t, float, float>> expected = {
        {100, 0.70711f, 0.70711f}, {580, 1.0f, 0.0f}, {1060, 0.0f, 0.5f}, {1540, 0.25f, 0.0f}, {2020, 0.0f, 0.125f}};
    for (size_t i = 0; i < 2400; ++i) {
        float l = 0.0f, rt = 0.0f;
        for (const auto& [at, el, er] : expected)
            if (at == i)
                l = el, rt = er;
        ASSERT_NEAR(left[i], l, 1e-5f) << "sample " << i;
        ASSERT_NEAR(right[i], rt, 1e-5f) << "sample " << i;
    }
}

} // namespace
