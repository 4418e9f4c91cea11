// A value change heard as a musician hears it, across the examples: each module plays a steady
// sound, a value changes at sample 4800, and the largest sample-to-sample change in the 2400
// samples from there must stay within 1.25 times the larger of the sound's own before and after
// (a step in level, a jumped read position or a switched filter output shows as one change far
// above it). The change must also be heard from its own sample: the output moves there.

#include <gtest/gtest.h>

#include <functional>

#include "example_kit.h"

namespace {

// Sample 4800 is 75 blocks of 64, so each change lands on a block's first sample.
constexpr int64_t kChange = 4800;

// Returns the largest |s[i] − s[i−1]| for i in [from, to). from is raised to 1 so s[i−1] exists.
// An empty range or a flat signal gives 0. The caller must keep to ≤ s.size().
float largestStep(const std::vector<float>& s, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        largest = std::max(largest, std::fabs(s[i] - s[i - 1]));
    return largest;
}

// start queues setup at sample 0 and may be empty (it is checked before each call). change queues
// the one value change at kChange.
struct ChangeCase {
    const char* name;
    const char* module;
    const char* output;
    std::vector<const char*> inputs; // fed a 440 Hz sine at 0.5
    std::function<void(pmhost::ProcessorRunner&, const pmtest::Example&)> start, change;
};

TEST(ValueChanges, GlideOrCrossfadeFromTheirSampleWithoutAStep)
{
    // A note-on for 57 (A3, 220 Hz) at full velocity, channel 0, from sample 0.
    const auto note = [](pmhost::ProcessorRunner& r, const pmtest::Example& e) {
        r.queueMidi(0, e.pin("midiIn"), pmtest::midi(0x90, 57, 127));
    };
    const ChangeCase cases[] = {
        {"gain 0.5 to 2", "Gain", "audioOut", {"audioIn"}, {},
         [](auto& r, auto& e) { r.queueFloat(kChange, e.pin("gain"), 2.0f); }},
        {"gain 2 to 0", "Gain", "audioOut", {"audioIn"}, [](auto& r, auto& e) { r.queueFloat(0, e.pin("gain"), 2.0f); },
         [](auto& r, auto& e) { r.queueFloat(kChange, e.pin("gain"), 0.0f); }},
        {"mixer volume 0 to -20 dB", "Mixer", "audioOut", {"audioIn1"}, {},
         [](auto& r, auto& e) { r.queueFloat(kChange, e.pin("volume"), -20.0f); }},
        {"mixer gain 1 to 3", "Mixer", "audioOut", {"audioIn1"}, {},
         [](auto& r, auto& e) { r.queueFloat(kChange, e.pin("gain1"), 3.0f); }},
        {"filter low-pass to band-pass", "Filter", "audioOut", {"audioIn"},
         [](auto& r, auto& e) { r.queueFloat(0, e.pin("cutoff"), 600.0f); },
         [](auto& r, auto& e) { r.queueInt(kChange, e.pin("mode"), 2); }},
        {"filter low-pass to high-pass", "Filter", "audioOut", {"audioIn"},
         [](auto& r, auto& e) { r.queueFloat(0, e.pin("cutoff"), 300.0f); },
         [](auto& r, auto& e) { r.queueInt(kChange, e.pin("mode"), 1); }},
        {"delay 20 ms to 27 ms", "Delay", "audioOut", {"audioIn"},
         [](auto& r, auto& e) { r.queueFloat(0, e.pin("timeMs"), 20.0f); },
         [](auto& r, auto& e) { r.queueFloat(kChange, e.pin("timeMs"), 27.0f); }},
        {"envelope sustain 0.9 to 0.1", "Envelope", "audioOut", {"audioIn"},
         [](auto& r, auto& e) {
             r.queueFloat(0, e.pin("sustain"), 0.9f);
             r.queueBool(0, e.pin("gate"), true);
         },
         [](auto& r, auto& e) { r.queueFloat(kChange, e.pin("sustain"), 0.1f); }},
        {"oscillator level 0.2 to 1", "Oscillator", "audioOut", {}, [&](auto& r, auto& e) {
             r.queueInt(0, e.pin("waveform"), 0);
             r.queueFloat(0, e.pin("level"), 0.2f);
             note(r, e);
         },
         [](auto& r, auto& e) { r.queueFloat(kChange, e.pin("level"), 1.0f); }},
        {"synth level 0.1 to 0.8", "Synth", "audioOut", {}, [&](auto& r, auto& e) {
             r.queueInt(0, e.pin("waveform"), 0);
             r.queueFloat(0, e.pin("level"), 0.1f);
             note(r, e);
         },
         [](auto& r, auto& e) { r.queueFloat(kChange, e.pin("level"), 0.8f); }},
        {"voice sustain 0.9 to 0.1", "Voice", "audioOut", {}, [&](auto& r, auto& e) {
             r.queueInt(0, e.pin("waveform"), 0);
             r.queueFloat(0, e.pin("sustain"), 0.9f);
             // A 10 ms decay (480 samples at 48 kHz) reaches the sustain long before sample 4800,
             // so the change is made to a steady level.
             r.queueFloat(0, e.pin("decayMs"), 10.0f);
             note(r, e);
         },
         [](auto& r, auto& e) { r.queueFloat(kChange, e.pin("sustain"), 0.1f); }},
        {"synth sustain 0.9 to 0.1", "Synth", "audioOut", {}, [&](auto& r, auto& e) {
             r.queueInt(0, e.pin("waveform"), 0);
             r.queueFloat(0, e.pin("sustain"), 0.9f);
             r.queueFloat(0, e.pin("decayMs"), 10.0f);
             note(r, e);
         },
         [](auto& r, auto& e) { r.queueFloat(kChange, e.pin("sustain"), 0.1f); }},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        pmtest::Example example(c.module);
        // This runner receives the change; plain below gets the same start without it and serves
        // as the reference.
        auto runner = example.run();
        std::vector<int32_t> inputs;
        for (const char* name : c.inputs)
            inputs.push_back(example.pin(name));
        if (c.start)
            c.start(*runner, example);
        // 12000 samples: 4800 before the change, the 2400-sample window it is judged over, and
        // 4800 after.
        const int64_t total = kChange + 2400 + 4800;
        std::vector<float> unchanged;
        {
            auto plain = example.run();
            if (c.start)
                c.start(*plain, example);
            unchanged = pmtest::render(*plain, example.pin(c.output), total, 64, inputs,
                                       [](int32_t, int64_t i) { return 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / 48000.0f); });
        }
        // The change is queued after start's events and before rendering, so both queue into the
        // same run.
        c.change(*runner, example);
        const std::vector<float> out =
            pmtest::render(*runner, example.pin(c.output), total, 64, inputs,
                           [](int32_t, int64_t i) { return 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / 48000.0f); });
        // The same up to the change, different from its sample on.
        for (int64_t i = 0; i < kChange; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], unchanged[static_cast<size_t>(i)]) << "sample " << i;
        // Sample kChange + 1 must differ. A glide may still give the old value at kChange itself,
        // but it must have moved one sample later.
        EXPECT_NE(out[kChange + 1], unchanged[kChange + 1]);
        // Three windows: [2400, 4800) before, [4800, 7200) at the change, and [7200, 12000) after,
        // once any glide or crossfade has ended.
        const float before = largestStep(out, kChange - 2400, kChange);
        const float after = largestStep(out, kChange + 2400, static_cast<size_t>(total));
        const float at = largestStep(out, kChange, kChange + 2400);
        // A flat output would make the bound zero and hide any step, so the sound itself must
        // move.
        EXPECT_GT(std::max(before, after), 0.0f);
        // A 0.5 sine at 440 Hz steps at most about 0.5·2π·440/48000 ≈ 0.029 per sample. Whatever
        // the module's level before and after, the window may step at most 1.25 times the larger
        // of its two steady steps.
        EXPECT_LE(at, 1.25f * std::max(before, after)) << "before " << before << ", after " << after;
        // The changed run must not allocate while processing, including during the glide.
        EXPECT_EQ(runner->allocationsInProcess(), 0u);
    }
}

} // namespace
