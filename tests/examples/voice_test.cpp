// Voice.pmx through the host library, measured from its output: each note at its pitch and its
// velocity's level from its own sample, every way a note ends (a release to silence, then a
// settled output and sleep), and a legato note taking over without a step.

#include <gtest/gtest.h>

#include "example_kit.h"

namespace {

constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80, kControl = 0xB0;

struct Voice : pmtest::Example {
    Voice() : pmtest::Example("Voice") {}

    // A sine with a 1 ms attack, held at its peak, and a 10 ms (480-sample) release, so levels
    // read directly as velocity / 127.
    std::unique_ptr<pmhost::ProcessorRunner> sine() const
    {
        auto r = run();
        r->queueInt(0, pin("waveform"), 0);
        r->queueFloat(0, pin("attackMs"), 1.0f);
        r->queueFloat(0, pin("sustain"), 1.0f);
        r->queueFloat(0, pin("releaseMs"), 10.0f);
        return r;
    }
    void midi(pmhost::ProcessorRunner& r, int64_t at, std::vector<uint8_t> bytes) const
    {
        r.queueMidi(at, pin("midiIn"), bytes);
    }
};

TEST(Voice, EachNoteAtItsPitchAndItsVelocitysLevelFromItsOwnSample)
{
    struct Case {
        uint8_t note, velocity;
        double hz;
    };
    const Case cases[] = {{69, 127, 440.0}, {69, 32, 440.0}, {60, 100, 261.6256}, {96, 64, 2093.005}, {33, 127, 55.0}};
    Voice voice;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << int(c.note) << " velocity " << int(c.velocity));
        auto r = voice.sine();
        voice.midi(*r, 1000, pmtest::midi(kNoteOn, c.note, c.velocity));
        const std::vector<float> out = pmtest::render(*r, voice.pin("audioOut"), 24000, 64);
        // Silence up to the note, which starts at phase 0 (a zero crossing) on its own sample.
        EXPECT_EQ(pmtest::firstAbove(out, 0.0f), 1001);
        EXPECT_LT(std::fabs(out[1001]), 0.02f);
        EXPECT_NEAR(pmtest::zeroCrossingHz(out, 2000, out.size(), 48000), c.hz, c.hz * 0.0006);
        EXPECT_NEAR(pmtest::amplitude(out, 4000, 24000), c.velocity / 127.0, 0.01);
        EXPECT_EQ(r->allocationsInProcess(), 0u);
    }
}

TEST(Voice, ANoteSoundsThroughItsReleaseThenTheOutputSettlesAndSleeps)
{
    // Note 69 from sample 0; at 4800 one message ends it (or, for the last case, does not).
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        bool ends;
    };
    const Case cases[] = {
        {"note-off", pmtest::midi(kNoteOff, 69, 64), true},
        {"note-on at velocity 0", pmtest::midi(kNoteOn, 69, 0), true},
        {"all notes off, on channel 6", pmtest::midi(kControl | 5, 123, 0), true},
        {"another note's note-off", pmtest::midi(kNoteOff, 70, 64), false},
    };
    Voice voice;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = voice.sine();
        r->host().setSleepCountdown(256);
        voice.midi(*r, 0, pmtest::midi(kNoteOn, 69, 127));
        voice.midi(*r, 4800, c.message);
        const std::vector<float> out = pmtest::render(*r, voice.pin("audioOut"), 9600, 64);
        int64_t last = -1;
        float releaseStep = 0.0f;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] != 0.0f)
                last = static_cast<int64_t>(i);
            if (i > 4800 && i < 4800 + 480)
                releaseStep = std::max(releaseStep, std::fabs(out[i] - out[i - 1]));
        }
        if (!c.ends) {
            EXPECT_EQ(last, 9599);
            EXPECT_FALSE(r->sleeping());
            continue;
        }
        // The whole 480-sample release sounds, never faster than the note's own slope (a 440 Hz
        // sine at 1 changes at most 0.058 a sample), and nothing after it.
        EXPECT_GE(last, 4800 + 470);
        EXPECT_LE(last, 4800 + 480);
        EXPECT_LE(releaseStep, 0.058f);
        EXPECT_TRUE(r->sleeping());
        EXPECT_EQ(r->allocationsInProcess(), 0u);
    }
}

TEST(Voice, ALegatoNoteTakesOverFromTheLevelItFinds)
{
    // 69 held; 76 arrives at 4800 while it sounds: the output changes pitch there with no
    // change between two samples beyond a full-level sine's own at the higher pitch.
    Voice voice;
    auto r = voice.sine();
    voice.midi(*r, 0, pmtest::midi(kNoteOn, 69, 100));
    voice.midi(*r, 4800, pmtest::midi(kNoteOn, 76, 100));
    voice.midi(*r, 6000, pmtest::midi(kNoteOff, 69, 0)); // the old key: ignored
    const std::vector<float> out = pmtest::render(*r, voice.pin("audioOut"), 12000, 64);
    EXPECT_NEAR(pmtest::zeroCrossingHz(out, 2000, 4800, 48000), 440.0, 0.3);
    EXPECT_NEAR(pmtest::zeroCrossingHz(out, 5000, out.size(), 48000), 659.255, 0.4);
    EXPECT_NEAR(pmtest::amplitude(out, 7000, 12000), 100 / 127.0, 0.01);
    float atChange = 0.0f;
    for (size_t i = 4800; i < 4900; ++i)
        atChange = std::max(atChange, std::fabs(out[i] - out[i - 1]));
    const float ownAtNewPitch = 2.0f * 3.14159265f * 659.255f / 48000.0f * (100 / 127.0f);
    EXPECT_LE(atChange, 1.05f * ownAtNewPitch);
}

} // namespace
