// Arpeggiator.pmx through the host library, measured by the MIDI it sends: each note on the
// sample its tempo gives (step k the sample nearest k step lengths after the first key, however
// the blocks fall), lasting its gate, the held keys in pitch order; a tempo change from the last
// step; silence and sleep once the keys are let go.

#include <gtest/gtest.h>

#include "example_kit.h"

namespace {

struct Sent {
    int64_t sample;
    std::vector<uint8_t> bytes;
};

struct Arpeggiator : pmtest::Example {
    Arpeggiator() : pmtest::Example("Arpeggiator") {}

    // Runs `total` samples in blocks of `block` and returns every message sent, at its sample.
    std::vector<Sent> play(pmhost::ProcessorRunner& r, int64_t total, int32_t block) const
    {
        while (r.samplePosition() < total)
            r.runBlock(static_cast<int32_t>(std::min<int64_t>(block, total - r.samplePosition())));
        std::vector<Sent> sent;
        for (const pmhost::PinValueRecord& v : r.sent().pinValues())
            if (v.pin == pin("midiOut"))
                sent.push_back({v.block * block + v.offset, v.bytes});
        return sent;
    }
    void key(pmhost::ProcessorRunner& r, int64_t at, uint8_t status, uint8_t note) const
    {
        r.queueMidi(at, pin("midiIn"), pmtest::midi(status, note, status == 0x90 ? 100 : 0));
    }
};

TEST(Arpeggiator, EachNoteOnTheSampleOfItsStepForItsGate)
{
    // Keys 67, 60, 64 pressed (out of order) at sample 1000 and held: the notes go 60 64 67 60
    // ..., step k on sample 1000 + round(k x length), each ending round(gate x length) later.
    struct Case {
        float tempo;
        int32_t stepsPerBeat;
        float gate;
        int32_t block;
        double length; // samples a step at 48000 Hz
    };
    const Case cases[] = {
        {120, 4, 0.5f, 64, 6000.0},
        {100, 2, 0.25f, 64, 14400.0},
        {140, 4, 0.5f, 37, 48000.0 * 60 / 560},   // 5142.857...: rounding must not drift
        {90, 3, 1.0f, 128, 48000.0 * 60 / 270},   // a whole-step gate: off and on on one sample
        {173, 7, 0.8f, 1, 48000.0 * 60 / 1211},   // blocks of one sample
    };
    Arpeggiator arp;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " bpm, " << c.stepsPerBeat << " steps, block " << c.block);
        auto r = arp.run();
        r->queueFloat(0, arp.pin("tempo"), c.tempo);
        r->queueInt(0, arp.pin("stepsPerBeat"), c.stepsPerBeat);
        r->queueFloat(0, arp.pin("gate"), c.gate);
        for (uint8_t n : {67, 60, 64})
            arp.key(*r, 1000, 0x90, n);
        const int steps = 12;
        const std::vector<Sent> sent = arp.play(*r, 1000 + static_cast<int64_t>(steps * c.length), c.block);
        std::vector<Sent> expected;
        const uint8_t order[3] = {60, 64, 67};
        for (int k = 0; k < steps; ++k) {
            const int64_t on = 1000 + std::llround(k * c.length);
            const int64_t off = on + std::llround(c.gate * c.length);
            if (k > 0 && c.gate >= 1.0f) // the last note's off, on this note's sample
                expected.push_back({on, {0x80, order[(k - 1) % 3], 0}});
            expected.push_back({on, {0x90, order[k % 3], 100}});
            if (c.gate < 1.0f)
                expected.push_back({off, {0x80, order[k % 3], 0}});
        }
        ASSERT_GE(sent.size(), expected.size() - 1);
        for (size_t i = 0; i + 1 < expected.size(); ++i) {
            EXPECT_EQ(sent[i].sample, expected[i].sample) << "message " << i;
            EXPECT_EQ(sent[i].bytes, expected[i].bytes) << "message " << i;
        }
        EXPECT_EQ(r->allocationsInProcess(), 0u);
    }
}

TEST(Arpeggiator, ANewTempoCountsFromTheLastStep)
{
    // 120 bpm sixteenths from 0 (6000 samples); at 20000 the tempo doubles: the step of 18000
    // is the new clock's first, so the next fall at 21000, 24000, 27000.
    Arpeggiator arp;
    auto r = arp.run();
    arp.key(*r, 0, 0x90, 60);
    r->queueFloat(20000, arp.pin("tempo"), 240.0f);
    std::vector<int64_t> ons;
    for (const Sent& s : arp.play(*r, 28000, 64))
        if (s.bytes[0] == 0x90)
            ons.push_back(s.sample);
    EXPECT_EQ(ons, (std::vector<int64_t>{0, 6000, 12000, 18000, 21000, 24000, 27000}));
}

TEST(Arpeggiator, LettingGoEndsTheLastNoteOnItsGateThenSleeps)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> message; // at 7000, during the second note (6000 to 9000)
        int64_t lastOff;
    };
    const Case cases[] = {
        {"the key let go: the note plays out its gate", pmtest::midi(0x80, 60, 0), 9000},
        {"all notes off: the note ends at once", pmtest::midi(0xB0, 123, 0), 7000},
    };
    Arpeggiator arp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = arp.run();
        r->host().setSleepCountdown(256);
        arp.key(*r, 0, 0x90, 60);
        r->queueMidi(7000, arp.pin("midiIn"), c.message);
        const std::vector<Sent> sent = arp.play(*r, 30000, 64);
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent.back().sample, c.lastOff);
        EXPECT_EQ(sent.back().bytes[0], 0x80);
        EXPECT_TRUE(r->sleeping());
    }
}

} // namespace
