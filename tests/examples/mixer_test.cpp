// Mixer.pmx through the host library: the sum of four inputs at their gains and the master
// volume, and the output settling (so the mixer may sleep) only when every input has.

#include <gtest/gtest.h>

#include "example_kit.h"

namespace {

// One row of the gain table: the four input gains, the master volume in dB, and the peak the
// output must reach. Inputs k = 0..3 carry 0.1·(k+1). So "gains" expects 2·0.1 + 0.5·0.2 + 0·0.3 +
// 1·0.4 = 0.7, and +12 dB multiplies by 10^(12/20) ≈ 3.98107.
struct MixCase {
    const char* name;
    float gains[4];
    float volumeDb;
    float expected; // with inputs 0.1, 0.2, 0.3 and 0.4
};

TEST(Mixer, SumsTheInputsAtTheirGainsAndTheVolume)
{
    // The -60 dB row expects exactly 0, not 0.001 of the sum, because 0.001 would fail the 1e-6
    // tolerance.
    const MixCase cases[] = {
        {"unity", {1, 1, 1, 1}, 0.0f, 1.0f},
        {"one input", {0, 0, 1, 0}, 0.0f, 0.3f},
        {"gains", {2, 0.5f, 0, 1}, 0.0f, 0.2f + 0.1f + 0.4f},
        {"-6.02 dB halves", {1, 1, 1, 1}, -6.0206f, 0.5f},
        {"+12 dB", {1, 0, 0, 0}, 12.0f, 0.1f * 3.98107f},
        {"-60 dB is off", {1, 1, 1, 1}, -60.0f, 0.0f},
    };
    pmtest::Example mixer("Mixer");
    // Each input gets 0.1·(k+1) from render's generator, with the sign alternating every sample.
    // The output is therefore negative on even samples and positive on odd ones.
    const int32_t inputs[4] = {mixer.pin("audioIn1"), mixer.pin("audioIn2"), mixer.pin("audioIn3"), mixer.pin("audioIn4")};
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh runner, so no gain or volume carries over from the previous case.
        auto runner = mixer.run();
        for (int k = 0; k < 4; ++k)
            runner->queueFloat(0, mixer.pin("gain" + std::to_string(k + 1)), c.gains[k]);
        // All settings are queued at sample 0, and every rendered sample, sample 0 included, must
        // already match. Any glide towards the new gains would fail.
        runner->queueFloat(0, mixer.pin("volume"), c.volumeDb);
        const std::vector<float> out =
            pmtest::render(*runner, mixer.pin("audioOut"), 200, 64, {inputs[0], inputs[1], inputs[2], inputs[3]},
                           [](int32_t input, int64_t sample) { return 0.1f * (input + 1) * (sample % 2 ? 1.0f : -1.0f); });
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], c.expected * (i % 2 ? 1.0f : -1.0f), 1e-6f) << "sample " << i;
        EXPECT_EQ(runner->allocationsInProcess(), 0u);
    }
}

TEST(Mixer, TheOutputSettlesWhenTheLastInputDoesAndThenTheMixerSleeps)
{
    pmtest::Example mixer("Mixer");
    auto runner = mixer.run();
    runner->host().setSleepCountdown(64);
    const int32_t out = mixer.pin("audioOut");
    // The inputs stop at 100, then 200 (two at once), then 300. Only the last of these may end the
    // output's streaming.
    runner->queueStreaming(100, mixer.pin("audioIn1"), false);
    runner->queueStreaming(200, mixer.pin("audioIn2"), false);
    runner->queueStreaming(200, mixer.pin("audioIn3"), false);
    runner->queueStreaming(300, mixer.pin("audioIn4"), false);
    for (int b = 0; b < 10; ++b)
        runner->runBlock(64);
    // The absolute sample is block·64 + offset, since every block here is 64 samples.
    std::vector<std::pair<int64_t, bool>> changes; // (absolute sample, streaming) of the output
    for (const pmhost::StreamingRecord& r : runner->sent().streamingChanges())
        if (r.pin == out)
            changes.emplace_back(r.block * 64 + r.offset, r.streaming);
    ASSERT_FALSE(changes.empty());
    // The final output change must be "not streaming", at exactly sample 300.
    EXPECT_EQ(changes.back(), std::make_pair(int64_t{300}, false));
    // Every change before the last must still be "streaming". An earlier false would mean the
    // output settled while an input was still live.
    for (size_t i = 0; i + 1 < changes.size(); ++i)
        EXPECT_TRUE(changes[i].second) << "settled early, at sample " << changes[i].first;
    // Once settled, the runner must both have sent a sleep request and be sleeping.
    EXPECT_FALSE(runner->sent().sleepRequests().empty());
    EXPECT_TRUE(runner->sleeping());
}

} // namespace
