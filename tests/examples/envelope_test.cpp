// Envelope.pmx through the host library, measured from its output with a steady input of 1:
// each stage ends on the sample its time in milliseconds gives, at several rates, gated by the
// bool pin or by MIDI notes (their velocity the peak, all-notes-off a release like a note-off).

#include <gtest/gtest.h>

#include "example_kit.h"

namespace {

struct StageCase {
    double rate;
    float attackMs, decayMs, sustain, releaseMs;
    bool midiGate;
    int velocity = 127;       // with MIDI: the peak is velocity / 127
    bool allNotesOff = false; // with MIDI: ended by controller 123 rather than a note-off
};

// The first sample at or after `from` equal to `value`, or -1.
int64_t firstEqual(const std::vector<float>& s, float value, int64_t from)
{
    for (size_t i = static_cast<size_t>(from); i < s.size(); ++i)
        if (s[i] == value)
            return static_cast<int64_t>(i);
    return -1;
}

int64_t samples(float ms, double rate)
{
    return std::max<int64_t>(1, std::llround(ms * rate / 1000.0));
}

TEST(Envelope, EachStageEndsOnTheSampleItsTimeGives)
{
    const StageCase cases[] = {
        {48000, 10, 100, 0.5f, 50, false},
        {44100, 3, 7, 0.25f, 11, false},
        {96000, 1, 20, 0.8f, 300, true},
        {48000, 0, 0, 0.6f, 0, true}, // every stage a single sample
        {48000, 5, 10, 0.5f, 20, true, 64},
        {44100, 2, 30, 0.75f, 40, true, 100, true},
    };
    pmtest::Example env("Envelope");
    for (const StageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attackMs << "/" << c.decayMs << "/" << c.sustain << "/" << c.releaseMs
                                        << " ms at " << c.rate << (c.midiGate ? " (MIDI)" : " (gate pin)"));
        pmhost::RunnerOptions options;
        options.sampleRate = c.rate;
        auto runner = env.run(true, options);
        runner->queueFloat(0, env.pin("attackMs"), c.attackMs);
        runner->queueFloat(0, env.pin("decayMs"), c.decayMs);
        runner->queueFloat(0, env.pin("sustain"), c.sustain);
        runner->queueFloat(0, env.pin("releaseMs"), c.releaseMs);
        const int64_t on = 1000, off = on + static_cast<int64_t>(c.rate / 2);
        if (c.midiGate) {
            runner->queueMidi(on, env.pin("midiIn"), pmtest::midi(0x92, 60, static_cast<uint8_t>(c.velocity)));
            runner->queueMidi(on + 10, env.pin("midiIn"), pmtest::midi(0x90, 64, 127)); // legato: no new attack
            if (c.allNotesOff) {
                runner->queueMidi(off, env.pin("midiIn"), pmtest::midi(0xB5, 123, 0));
            } else {
                runner->queueMidi(off, env.pin("midiIn"), pmtest::midi(0x82, 60, 0));
                runner->queueMidi(off, env.pin("midiIn"), pmtest::midi(0x80, 64, 0));
            }
        } else {
            runner->queueBool(on, env.pin("gate"), true);
            runner->queueBool(off, env.pin("gate"), false);
        }
        const std::vector<float> out = pmtest::render(*runner, env.pin("audioOut"), off + static_cast<int64_t>(c.rate / 2),
                                                      256, {env.pin("audioIn")}, [](int32_t, int64_t) { return 1.0f; });
        const int64_t a = samples(c.attackMs, c.rate), d = samples(c.decayMs, c.rate), r = samples(c.releaseMs, c.rate);
        EXPECT_EQ(pmtest::firstAbove(out, 0.0f), on);            // on the way up from the gate's own sample
        const float peak = c.midiGate ? static_cast<float>(c.velocity) / 127.0f : 1.0f;
        const float held = c.sustain * peak;
        EXPECT_EQ(firstEqual(out, peak, 0), on + a - 1);          // the attack's end
        EXPECT_EQ(firstEqual(out, held, on + a), on + a + d - 1); // the decay's end
        EXPECT_EQ(out[static_cast<size_t>(off - 1)], held);       // the sustain holds
        EXPECT_EQ(firstEqual(out, 0.0f, off), off + r - 1);       // the release's end
        EXPECT_EQ(runner->allocationsInProcess(), 0u);
    }
}

TEST(Envelope, SettlesWhenTheReleaseEndsAndThenSleeps)
{
    pmtest::Example env("Envelope");
    auto runner = env.run(false); // a settled input
    runner->host().setSleepCountdown(64);
    runner->queueFloat(0, env.pin("releaseMs"), 10.0f); // 480 samples
    runner->queueBool(100, env.pin("gate"), true);
    runner->queueBool(2000, env.pin("gate"), false);
    for (int b = 0; b < 60; ++b)
        runner->runBlock(64);
    std::vector<std::pair<int64_t, bool>> changes;
    for (const pmhost::StreamingRecord& s : runner->sent().streamingChanges())
        if (s.pin == env.pin("audioOut"))
            changes.emplace_back(s.block * 64 + s.offset, s.streaming);
    // Streaming from the gate (the attack, then the decay, which the gate's end at 2000 cuts
    // short), settled from the release's last sample (10 ms: 480 samples).
    const std::vector<std::pair<int64_t, bool>> expected = {{0, true}, {0, false}, {100, true}, {2000 + 480 - 1, false}};
    EXPECT_EQ(changes, expected);
    EXPECT_TRUE(runner->sleeping());
}

} // namespace
