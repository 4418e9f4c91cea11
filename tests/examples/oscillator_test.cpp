// Oscillator.pmx through the host library, measured from its output: the pitch of a note at
// several sample rates (within a cent), the band-limited saw and square (every alias at least
// 80 dB below the fundamental), and silence and sleep once the last note ends.

#include <gtest/gtest.h>

#include "example_kit.h"

namespace {

constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80;

// `frames` samples of the oscillator playing `note` from sample 0 at `rate`.
std::vector<float> play(const pmtest::Example& osc, double rate, int waveform, uint8_t note, int64_t frames)
{
    pmhost::RunnerOptions options;
    options.sampleRate = rate;
    auto runner = osc.run(true, options);
    runner->queueInt(0, osc.pin("waveform"), waveform);
    runner->queueFloat(0, osc.pin("level"), 1.0f);
    runner->queueMidi(0, osc.pin("midiIn"), pmtest::midi(kNoteOn, note, 100));
    std::vector<float> out = pmtest::render(*runner, osc.pin("audioOut"), frames, 512);
    EXPECT_EQ(runner->allocationsInProcess(), 0u);
    return out;
}

TEST(Oscillator, PlaysTheNoteInTuneAtEveryRate)
{
    struct Case {
        double rate;
        uint8_t note;
        double hz; // equal temperament, A4 = 440 Hz
    };
    const Case cases[] = {
        {44100, 69, 440.0}, {96000, 69, 440.0}, {48000, 60, 261.6255653}, {44100, 33, 55.0}, {96000, 105, 3520.0},
    };
    pmtest::Example osc("Oscillator");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << int(c.note) << " at " << c.rate << " Hz");
        const auto frames = static_cast<int64_t>(c.rate); // one second
        const std::vector<float> out = play(osc, c.rate, 0, c.note, frames);
        const double measured = pmtest::zeroCrossingHz(out, 0, out.size(), c.rate);
        EXPECT_NEAR(1200.0 * std::log2(measured / c.hz), 0.0, 1.0) << measured << " Hz";
    }
}

TEST(Oscillator, SawAndSquareAliasAtLeast80DecibelsBelowTheFundamental)
{
    struct Case {
        int waveform; // 1 saw, 2 square
        uint8_t note;
        double rate;
    };
    // High notes, where a naive saw's aliases lie 30 dB below its fundamental.
    const Case cases[] = {{1, 96, 48000}, {1, 103, 44100}, {2, 96, 48000}, {2, 100, 96000}, {1, 60, 48000}};
    pmtest::Example osc("Oscillator");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.waveform == 1 ? "saw" : "square") << " note " << int(c.note) << " at "
                                        << c.rate);
        constexpr size_t n = 16384;
        std::vector<float> out = play(osc, c.rate, c.waveform, c.note, n + 1000);
        out.erase(out.begin(), out.begin() + 1000);
        const std::vector<double> spectrum = pmtest::magnitudeSpectrum(out);
        const double f0 = 440.0 * std::pow(2.0, (c.note - 69) / 12.0);
        const double binHz = c.rate / n;
        const double fundamental = *std::max_element(spectrum.begin() + static_cast<long>(f0 / binHz) - 4,
                                                     spectrum.begin() + static_cast<long>(f0 / binHz) + 5);
        // Everything more than 6 bins from every harmonic (and from 0 Hz) is aliasing.
        double worst = 0.0, worstHz = 0.0;
        for (size_t k = 6; k < spectrum.size(); ++k) {
            const double hz = k * binHz;
            const double h = std::round(hz / f0);
            if (h >= 1 && std::fabs(hz - h * f0) <= 6 * binHz)
                continue;
            if (spectrum[k] > worst)
                worst = spectrum[k], worstHz = hz;
        }
        EXPECT_LT(pmtest::decibels(worst / fundamental), -80.0) << "at " << worstHz << " Hz";
        // And the harmonics are there: the third at a third of the fundamental (saw and square).
        const double third = spectrum[static_cast<size_t>(std::lround(3 * f0 / binHz))];
        if (3 * f0 < c.rate / 2) {
            EXPECT_NEAR(pmtest::decibels(third / fundamental), pmtest::decibels(1.0 / 3.0), 0.5);
        }
    }
}

TEST(Oscillator, SilentAndAsleepOnceTheLastNoteHasFaded)
{
    pmtest::Example osc("Oscillator");
    auto runner = osc.run();
    runner->host().setSleepCountdown(256);
    runner->queueFloat(0, osc.pin("holdMs"), 0.0f); // no hold: the 5 ms fade at once
    const int32_t midiIn = osc.pin("midiIn");
    runner->queueMidi(100, midiIn, pmtest::midi(kNoteOn, 60, 100));
    runner->queueMidi(3000, midiIn, pmtest::midi(kNoteOn, 64, 100));
    runner->queueMidi(6000, midiIn, pmtest::midi(kNoteOff, 64, 0));  // back to the 60 still held
    runner->queueMidi(9000, midiIn, pmtest::midi(kNoteOn | 3, 60, 0)); // velocity 0: off, on any channel
    const std::vector<float> out = pmtest::render(*runner, osc.pin("audioOut"), 12000, 64);
    EXPECT_EQ(pmtest::firstAbove(out, 0.0f), 101); // phase 0 at the note's own sample
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i] == 0.0f, i < 101 || i >= 9000 + 240) << "sample " << i;
    // The fade is a straight line down: no change in it beyond the note's own.
    float own = 0.0f, fading = 0.0f;
    for (size_t i = 6001; i < 9000; ++i)
        own = std::max(own, std::fabs(out[i] - out[i - 1]));
    for (size_t i = 9000; i < 9300; ++i)
        fading = std::max(fading, std::fabs(out[i] - out[i - 1]));
    EXPECT_LE(fading, 1.05f * own);
    // 60 (261.6 Hz) then 64 (329.6 Hz) then 60 again, from the output.
    EXPECT_NEAR(pmtest::zeroCrossingHz(out, 100, 3000, 48000), 261.63, 1.0);
    EXPECT_NEAR(pmtest::zeroCrossingHz(out, 3000, 6000, 48000), 329.63, 1.0);
    EXPECT_NEAR(pmtest::zeroCrossingHz(out, 6000, 9000, 48000), 261.63, 1.0);
    EXPECT_TRUE(runner->sleeping());
    EXPECT_FALSE(runner->sent().sleepRequests().empty());
}

TEST(Oscillator, HoldsTheLastNoteForHoldMsAfterItEndsThenFades)
{
    pmtest::Example osc("Oscillator");
    auto runner = osc.run();
    runner->queueFloat(0, osc.pin("holdMs"), 10.0f); // 480 samples
    runner->queueMidi(100, osc.pin("midiIn"), pmtest::midi(kNoteOn, 69, 100));
    runner->queueMidi(1000, osc.pin("midiIn"), pmtest::midi(kNoteOff, 69, 0));
    const std::vector<float> out = pmtest::render(*runner, osc.pin("audioOut"), 4096, 64);
    int64_t last = -1;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0.0f)
            last = static_cast<int64_t>(i);
    EXPECT_EQ(last, 1000 + 480 + 240 - 1); // the hold, then a 5 ms fade
    EXPECT_NEAR(pmtest::zeroCrossingHz(out, 100, 1480, 48000), 440.0, 2.0);
}

TEST(Oscillator, ANoteFromSilenceStartsAtAZeroCrossingAndOneAfterANoteCarriesOn)
{
    // Sine and saw alike: phase 0 is their upward zero crossing. A second note after silence
    // starts there again; one that follows a sounding note goes on from the phase it finds.
    for (int waveform : {0, 1}) {
        SCOPED_TRACE(waveform == 0 ? "sine" : "saw");
        pmtest::Example osc("Oscillator");
        auto runner = osc.run();
        runner->queueInt(0, osc.pin("waveform"), waveform);
        runner->queueFloat(0, osc.pin("holdMs"), 0.0f);
        const int32_t midiIn = osc.pin("midiIn");
        runner->queueMidi(100, midiIn, pmtest::midi(kNoteOn, 69, 100));
        runner->queueMidi(1037, midiIn, pmtest::midi(kNoteOff, 69, 0));
        runner->queueMidi(3000, midiIn, pmtest::midi(kNoteOn, 64, 100)); // from silence
        runner->queueMidi(3333, midiIn, pmtest::midi(kNoteOn, 67, 100)); // over a sounding note
        const std::vector<float> out = pmtest::render(*runner, osc.pin("audioOut"), 4000, 64);
        EXPECT_EQ(out[2999], 0.0f);
        EXPECT_EQ(out[3000], 0.0f); // the cycle's first sample
        EXPECT_GT(out[3001], 0.0f);
        EXPECT_LT(out[3001], 0.03f); // a first step of a cycle, not a jump
        // Over the change of note: no change between two samples beyond the notes' own.
        float own = 0.0f, atChange = 0.0f;
        for (size_t i = 3050; i < 3333; ++i)
            own = std::max(own, std::fabs(out[i] - out[i - 1]));
        for (size_t i = 3333; i < 3340; ++i)
            atChange = std::max(atChange, std::fabs(out[i] - out[i - 1]));
        EXPECT_LE(atChange, 1.3f * own);
    }
}

} // namespace
