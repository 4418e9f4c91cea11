// Delay.pmx through the host library, measured from its output: an impulse comes out at once
// and its echoes at exactly the sample the time in milliseconds gives, each at the feedback
// times the one before, at several rates; and the output settles once the echoes have died.

#include <gtest/gtest.h>

#include "example_kit.h"

namespace {

TEST(Delay, EchoesLandOnTheExactSample)
{
    struct Case {
        double rate;
        float timeMs, feedback, echo;
        int64_t delaySamples; // the time at the rate, rounded to a whole sample
    };
    const Case cases[] = {
        {48000, 10, 0.5f, 0.5f, 480},
        {44100, 1, 0.25f, 1.0f, 44},  // 44.1 samples
        {96000, 250, 0.9f, 0.3f, 24000},
        {44100, 2000, 0.0f, 1.0f, 88200}, // the longest time: the whole line
    };
    pmtest::Example delay("Delay");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeMs << " ms, feedback " << c.feedback << " at " << c.rate);
        pmhost::RunnerOptions options;
        options.sampleRate = c.rate;
        auto runner = delay.run(true, options);
        runner->queueFloat(0, delay.pin("timeMs"), c.timeMs);
        runner->queueFloat(0, delay.pin("feedback"), c.feedback);
        runner->queueFloat(0, delay.pin("echo"), c.echo);
        const int64_t impulse = 100, d = c.delaySamples;
        const std::vector<float> out = pmtest::render(*runner, delay.pin("audioOut"), impulse + 3 * d + 10, 1024,
                                                      {delay.pin("audioIn")},
                                                      [&](int32_t, int64_t n) { return n == impulse ? 1.0f : 0.0f; });
        for (size_t i = 0; i < out.size(); ++i) {
            const int64_t after = static_cast<int64_t>(i) - impulse;
            float expected = 0.0f;
            if (after == 0)
                expected = 1.0f;
            else if (after == d)
                expected = c.echo;
            else if (after == 2 * d)
                expected = c.echo * c.feedback;
            else if (after == 3 * d)
                expected = c.echo * c.feedback * c.feedback;
            ASSERT_FLOAT_EQ(out[i], expected) << "sample " << i;
        }
        EXPECT_EQ(runner->allocationsInProcess(), 0u);
    }
}

TEST(Delay, TheOutputSettlesOnceTheEchoesHaveDied)
{
    pmtest::Example delay("Delay");
    auto runner = delay.run();
    runner->host().setSleepCountdown(64);
    runner->queueFloat(0, delay.pin("timeMs"), 10.0f); // 480 samples
    runner->queueFloat(0, delay.pin("feedback"), 0.5f);
    runner->queueStreaming(1000, delay.pin("audioIn"), false);
    pmtest::render(*runner, delay.pin("audioOut"), 48000, 64);
    int64_t settledAt = -1;
    for (const pmhost::StreamingRecord& s : runner->sent().streamingChanges())
        if (s.pin == delay.pin("audioOut") && !s.streaming)
            settledAt = s.block * 64 + s.offset;
    // 0.5 to the 20th is below 10^-6: 21 repeats of 480 samples after the input settles.
    EXPECT_GE(settledAt, 1000 + 21 * 480 - 1);
    EXPECT_LT(settledAt, 1000 + 21 * 480 + 64);
    EXPECT_TRUE(runner->sleeping());
}

} // namespace
