// Filter.pmx through the host library, measured from its output: the gain at a few
// frequencies for each mode (at the cutoff within a dB of the analogue prototype's), at
// several rates; finite output at the extremes of cutoff and resonance; a cutoff change
// glided rather than stepped; and the output settling after its input does.

#include <gtest/gtest.h>

#include "example_kit.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The filter's output for a sine of `hz` at amplitude 0.5.
std::vector<float> filtered(const pmtest::Example& filter, double rate, int mode, float cutoff, float q, double hz,
                            int64_t frames)
{
    pmhost::RunnerOptions options;
    options.sampleRate = rate;
    auto runner = filter.run(true, options);
    runner->queueInt(0, filter.pin("mode"), mode);
    runner->queueFloat(0, filter.pin("cutoff"), cutoff);
    runner->queueFloat(0, filter.pin("resonance"), q);
    std::vector<float> out = pmtest::render(*runner, filter.pin("audioOut"), frames, 256, {filter.pin("audioIn")},
                                            [&](int32_t, int64_t n) {
                                                return static_cast<float>(0.5 * std::sin(2 * kPi * hz * n / rate));
                                            });
    EXPECT_EQ(runner->allocationsInProcess(), 0u);
    return out;
}

TEST(Filter, GainAtAFewFrequenciesForEachMode)
{
    struct Case {
        const char* mode;
        int modeIndex;
        double rate;
        float cutoff, q;
        double hz;
        double expectedDb, toleranceDb;
    };
    const Case cases[] = {
        // At the cutoff a Q of 0.7071 gives -3.01 dB in low- and high-pass.
        {"low", 0, 48000, 1000, 0.7071f, 1000, -3.01, 1.0},
        {"low", 0, 44100, 5000, 0.7071f, 5000, -3.01, 1.0},
        {"low", 0, 96000, 200, 0.7071f, 200, -3.01, 1.0},
        {"low", 0, 48000, 1000, 0.7071f, 100, 0.0, 0.1},
        {"low", 0, 48000, 1000, 0.7071f, 10000, -40.0, 5.0}, // 12 dB an octave, more near Nyquist
        {"low", 0, 48000, 1000, 4.0f, 1000, 12.04, 1.0},     // resonance: Q times at the cutoff
        {"high", 1, 48000, 1000, 0.7071f, 1000, -3.01, 1.0},
        {"high", 1, 96000, 2000, 0.7071f, 2000, -3.01, 1.0},
        {"high", 1, 48000, 1000, 0.7071f, 10000, 0.0, 0.2},
        {"high", 1, 48000, 1000, 0.7071f, 100, -40.0, 1.0},
        {"band", 2, 48000, 1000, 2.0f, 1000, 0.0, 0.2},
        {"band", 2, 44100, 1000, 2.0f, 2000, -10.0, 1.0}, // 1/sqrt(1 + Q^2 (2 - 1/2)^2)
    };
    pmtest::Example filter("Filter");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "-pass, cutoff " << c.cutoff << " Q " << c.q << " at " << c.rate
                                        << ": " << c.hz << " Hz");
        const auto frames = static_cast<int64_t>(c.rate / 2);
        const std::vector<float> out = filtered(filter, c.rate, c.modeIndex, c.cutoff, c.q, c.hz, frames);
        // The second half: past the filter's settling.
        const double gain = pmtest::amplitude(out, out.size() / 2, out.size()) / 0.5;
        EXPECT_NEAR(pmtest::decibels(gain), c.expectedDb, c.toleranceDb);
    }
}

TEST(Filter, StaysFiniteAndBoundedAtTheExtremes)
{
    struct Case {
        double rate;
        int mode;
        float cutoff, q;
        double hz;
    };
    const Case cases[] = {{44100, 0, 20000, 20, 19000}, {8000, 1, 20000, 20, 3900}, {192000, 2, 20, 20, 20},
                          {44100, 0, 20, 0.5f, 1000}, {22050, 2, 11000, 20, 10900}};
    pmtest::Example filter("Filter");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cutoff " << c.cutoff << " Q " << c.q << " at " << c.rate);
        const std::vector<float> out = filtered(filter, c.rate, c.mode, c.cutoff, c.q, c.hz, 20000);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 0.5f * c.q * 2.0f + 1.0f) << v;
    }
}

TEST(Filter, ACutoffChangeGlidesOverMillisecondsInsteadOfStepping)
{
    // A 1 kHz sine through a low-pass whose cutoff jumps from 200 Hz to 5 kHz at sample 24000.
    pmtest::Example filter("Filter");
    auto runner = filter.run();
    runner->queueFloat(0, filter.pin("cutoff"), 200.0f);
    runner->queueFloat(24000, filter.pin("cutoff"), 5000.0f);
    const std::vector<float> out = pmtest::render(*runner, filter.pin("audioOut"), 36000, 64, {filter.pin("audioIn")},
                                                  [](int32_t, int64_t n) {
                                                      return static_cast<float>(0.5 * std::sin(2 * kPi * 1000.0 * n / 48000));
                                                  });
    const double before = pmtest::amplitude(out, 20000, 24000);
    const double justAfter = pmtest::amplitude(out, 24000, 24048); // the first millisecond
    const double later = pmtest::amplitude(out, 30000, 36000);
    EXPECT_NEAR(pmtest::decibels(before / 0.5), -28.0, 1.0); // two octaves and more above 200 Hz
    EXPECT_NEAR(pmtest::decibels(later / 0.5), 0.0, 0.5);
    EXPECT_LT(justAfter, 0.5 * later) << "the new cutoff took effect at once";
    for (size_t i = 24001; i < 24480; ++i)
        ASSERT_LT(std::fabs(out[i] - out[i - 1]), 0.2f) << "a step at sample " << i;
}

TEST(Filter, TheOutputSettlesAfterTheInputOnceTheRingingHasDied)
{
    pmtest::Example filter("Filter");
    auto runner = filter.run();
    runner->host().setSleepCountdown(64);
    runner->queueFloat(0, filter.pin("resonance"), 10.0f);
    runner->queueStreaming(4800, filter.pin("audioIn"), false);
    const std::vector<float> out = pmtest::render(*runner, filter.pin("audioOut"), 48000, 64, {filter.pin("audioIn")},
                                                  [](int32_t, int64_t n) { return n < 4800 ? (n % 2 ? 0.5f : -0.5f) : 0.0f; });
    int64_t settledAt = -1;
    for (const pmhost::StreamingRecord& s : runner->sent().streamingChanges())
        if (s.pin == filter.pin("audioOut") && !s.streaming)
            settledAt = s.block * 64 + s.offset;
    // Ringing at Q 10 and 1 kHz dies 120 dB down in 13.8 * 10 / (pi * 1000) s = 2109 samples.
    EXPECT_GE(settledAt, 4800 + 2109);
    EXPECT_LT(settledAt, 4800 + 2109 + 256);
    double tail = 0.0;
    for (size_t i = static_cast<size_t>(settledAt); i < static_cast<size_t>(settledAt) + 64; ++i)
        tail = std::max(tail, static_cast<double>(std::fabs(out[i])));
    EXPECT_LT(tail, 1e-5);
    EXPECT_TRUE(runner->sleeping());
}

} // namespace
