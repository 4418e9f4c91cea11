// Synth.pmx through the host library, measured from its output: the pitch and the level of each
// velocity, chords as the sum of their notes, notes from their exact sample, the quietest voice
// stolen for a ninth note, the sustain pedal and all-notes-off, and sleep once the last voice ends.

#include <gtest/gtest.h>

#include "example_kit.h"

namespace {

constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80, kControl = 0xB0;

struct Synth : pmtest::Example {
    Synth() : pmtest::Example("Synth") {}

    // A runner playing sines at full level with a 1 ms attack, no decay below full and a 10 ms
    // release, so levels read directly as velocity / 127.
    std::unique_ptr<pmhost::ProcessorRunner> sines() const
    {
        auto r = run();
        r->queueInt(0, pin("waveform"), 0);
        r->queueFloat(0, pin("level"), 1.0f);
        r->queueFloat(0, pin("attackMs"), 1.0f);
        r->queueFloat(0, pin("sustain"), 1.0f);
        r->queueFloat(0, pin("releaseMs"), 10.0f);
        return r;
    }
    void midi(pmhost::ProcessorRunner& r, int64_t at, uint8_t status, uint8_t d1, uint8_t d2) const
    {
        r.queueMidi(at, pin("midiIn"), pmtest::midi(status, d1, d2));
    }
};

TEST(Synth, EachNoteAtItsPitchAndItsVelocitysLevelFromItsOwnSample)
{
    struct Case {
        uint8_t note, velocity;
        double hz;
    };
    const Case cases[] = {{69, 127, 440.0}, {69, 64, 440.0}, {60, 100, 261.6256}, {84, 20, 1046.502}, {45, 127, 110.0}};
    Synth synth;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << int(c.note) << " velocity " << int(c.velocity));
        auto r = synth.sines();
        synth.midi(*r, 1000, kNoteOn, c.note, c.velocity);
        const std::vector<float> out = pmtest::render(*r, synth.pin("audioOut"), 24000, 64);
        // Silence up to the note, which starts at phase 0 on its own sample.
        EXPECT_EQ(pmtest::firstAbove(out, 0.0f), 1001);
        EXPECT_NEAR(pmtest::zeroCrossingHz(out, 2000, out.size(), 48000), c.hz, c.hz * 0.0006);
        EXPECT_NEAR(pmtest::amplitude(out, 4000, 24000), c.velocity / 127.0, 0.01);
        EXPECT_EQ(r->allocationsInProcess(), 0u);
    }
}

TEST(Synth, AChordIsTheSumOfItsNotes)
{
    Synth synth;
    std::vector<float> alone[3];
    const uint8_t chord[3] = {60, 64, 67};
    for (int k = 0; k < 3; ++k) {
        auto r = synth.sines();
        synth.midi(*r, 64, kNoteOn, chord[k], 90);
        alone[k] = pmtest::render(*r, synth.pin("audioOut"), 4800, 64);
    }
    auto r = synth.sines();
    for (uint8_t n : chord)
        synth.midi(*r, 64, kNoteOn, n, 90);
    const std::vector<float> together = pmtest::render(*r, synth.pin("audioOut"), 4800, 64);
    for (size_t i = 0; i < together.size(); ++i)
        ASSERT_NEAR(together[i], alone[0][i] + alone[1][i] + alone[2][i], 1e-5f) << "sample " << i;
}

TEST(Synth, ANinthNoteTakesTheQuietestVoiceWithoutAStep)
{
    // Eight notes held, 62 the quietest; a ninth (72) takes its voice. Then every key but the
    // ninth is let go (62 never is): what remains is 72 alone. Had another voice been taken,
    // 62 would still sound beside it.
    Synth synth;
    auto r = synth.sines();
    for (uint8_t n = 60; n < 68; ++n)
        synth.midi(*r, 100, kNoteOn, n, n == 62 ? 15 : 100);
    synth.midi(*r, 4800, kNoteOn, 72, 127);
    for (uint8_t n = 60; n < 68; ++n)
        if (n != 62)
            synth.midi(*r, 9600, kNoteOff, n, 0);
    const std::vector<float> out = pmtest::render(*r, synth.pin("audioOut"), 24000, 64);
    EXPECT_NEAR(pmtest::zeroCrossingHz(out, 12000, out.size(), 48000), 523.2511, 0.3);
    EXPECT_NEAR(pmtest::amplitude(out, 12000, 24000), 1.0, 0.01);
    // The taken voice goes on from its own level into the new note's attack: no change at the
    // ninth note beyond the chord's own.
    float own = 0.0f, atSteal = 0.0f;
    for (size_t i = 2000; i < 4800; ++i)
        own = std::max(own, std::fabs(out[i] - out[i - 1]));
    for (size_t i = 4800; i < 4900; ++i)
        atSteal = std::max(atSteal, std::fabs(out[i] - out[i - 1]));
    EXPECT_LE(atSteal, 1.25f * own);
}

TEST(Synth, ThePedalHoldsReleasedNotesAndAllNotesOffEndsEveryOne)
{
    Synth synth;
    auto r = synth.sines();
    r->host().setSleepCountdown(256);
    synth.midi(*r, 0, kNoteOn, 69, 127);
    synth.midi(*r, 100, kControl, 64, 127); // pedal down
    synth.midi(*r, 1000, kNoteOff, 69, 0);  // held by the pedal
    synth.midi(*r, 5000, kControl, 64, 0);  // pedal up: the release starts (480 samples)
    synth.midi(*r, 8000, kNoteOn, 60, 100);
    synth.midi(*r, 8000, kNoteOn, 64, 100);
    synth.midi(*r, 9000, kControl | 5, 123, 0); // all notes off, on any channel
    const std::vector<float> out = pmtest::render(*r, synth.pin("audioOut"), 14000, 64);
    EXPECT_NEAR(pmtest::amplitude(out, 2000, 4800), 1.0, 0.01);
    int64_t last = -1;
    for (size_t i = 0; i < 8000; ++i)
        if (out[i] != 0.0f)
            last = static_cast<int64_t>(i);
    EXPECT_GE(last, 5000 + 470);
    EXPECT_LE(last, 5000 + 480);
    for (size_t i = 9000 + 481; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << "sample " << i;
    EXPECT_NE(out[8990], 0.0f);
    EXPECT_TRUE(r->sleeping());
}

} // namespace
