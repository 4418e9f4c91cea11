// Mixer: four audio inputs, each with its own gain, summed and scaled by a master volume in
// decibels. What it teaches:
// - several audio inputs and one output, read and written span by span from blockOffset;
// - streaming: the output changes from sample to sample only while some input does, so the
//   processor tells the host when its output settles, and the host lets it sleep;
// - a control value in a unit people use (decibels) turned into the factor the render uses,
//   once per change rather than once per sample;
// - no zipper noise: a fader drag sends a run of values, and each one applied as a step would be
//   a small click. Every factor glides in a straight line to its new value over 10 ms from the
//   sample of the change (the first values, with nothing to glide from, apply at once).
//
// Threads: the host creates the processor and calls setHost and open on one thread, then
// process on its processing thread, one call at a time. onPinsChanged and mix run inside
// process; they allocate nothing and lock nothing.

#include <algorithm>
#include <cmath>

#include "mp_sdk_audio.h"

class Mixer : public pmi::MpBase2 {
public:
    Mixer()
    {
        // Index order, as in Mixer.xml: inputs 0-3, gains 4-7, volume 8, output 9.
        for (pmi::AudioInPin& in : audioIn)
            initializePin(in);
        for (pmi::FloatInPin& g : gain)
            initializePin(g);
        initializePin(volume);
        initializePin(audioOut);
    }

    int32_t open() override
    {
        MpBase2::open();
        glideSamples = std::max(1, static_cast<int32_t>(kGlideSeconds * getSampleRate()));
        return pmi::MP_OK;
    }

    // After the events of one sample time: a new gain or volume, an input that starts or stops
    // streaming. Everything the render needs is worked out here, once.
    void onPinsChanged() override
    {
        // -60 dB and below is silence, so the bottom of a fader really is off.
        const float v = volume.getValue();
        const float master = v <= kSilentDb ? 0.0f : std::pow(10.0f, v / 20.0f);
        bool anyStreaming = false, changed = false;
        for (int i = 0; i < kInputs; ++i) {
            const float target = gain[i].getValue() * master;
            changed = changed || target != targetFactor[i];
            targetFactor[i] = target;
            anyStreaming = anyStreaming || audioIn[i].isStreaming();
        }
        if (changed) {
            // A new target glides from wherever the factors are now, all in the same time.
            remaining = started ? glideSamples : 0;
            for (int i = 0; i < kInputs; ++i) {
                step[i] = (targetFactor[i] - factor[i]) / static_cast<float>(glideSamples);
                if (remaining == 0)
                    factor[i] = targetFactor[i];
            }
        }
        started = true;
        // A sum of settled inputs at settled factors is settled: the host may let the mixer
        // sleep, and keeps the output's last value while it does.
        audioOut.setOutputStreaming(anyStreaming || remaining > 0);
        selectRender(&Mixer::mix);
    }

private:
    static constexpr int kInputs = 4;
    static constexpr float kSilentDb = -60.0f;
    static constexpr float kGlideSeconds = 0.010f;

    // One span of the block: out = sum of factor[i] * in[i].
    void mix(int32_t sampleFrames)
    {
        const float* in0 = audioIn[0].getBuffer() + blockOffset;
        const float* in1 = audioIn[1].getBuffer() + blockOffset;
        const float* in2 = audioIn[2].getBuffer() + blockOffset;
        const float* in3 = audioIn[3].getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        int32_t i = 0;
        // While the factors glide: one step a sample, landing exactly on the targets.
        for (; i < sampleFrames && remaining > 0; ++i) {
            if (--remaining == 0) {
                std::copy(targetFactor, targetFactor + kInputs, factor);
                if (!anyInputStreaming())
                    audioOut.setOutputStreaming(false, blockOffset + i); // settled from here on
            } else {
                for (int k = 0; k < kInputs; ++k)
                    factor[k] += step[k];
            }
            out[i] = factor[0] * in0[i] + factor[1] * in1[i] + factor[2] * in2[i] + factor[3] * in3[i];
        }
        // Then the plain loop, the factors in locals (registers).
        const float f0 = factor[0], f1 = factor[1], f2 = factor[2], f3 = factor[3];
        for (; i < sampleFrames; ++i)
            out[i] = f0 * in0[i] + f1 * in1[i] + f2 * in2[i] + f3 * in3[i];
    }

    bool anyInputStreaming() const
    {
        return std::any_of(audioIn, audioIn + kInputs, [](const pmi::AudioInPin& in) { return in.isStreaming(); });
    }

    pmi::AudioInPin audioIn[kInputs];  // pins 0-3
    pmi::FloatInPin gain[kInputs];     // pins 4-7: linear factors
    pmi::FloatInPin volume;            // pin 8: decibels
    pmi::AudioOutPin audioOut;         // pin 9

    float factor[kInputs] = {};       // gain times the master factor, as applied now
    float targetFactor[kInputs] = {}; // where each factor glides to
    float step[kInputs] = {};
    int32_t glideSamples = 441;       // 10 ms, set in open
    int32_t remaining = 0;            // samples left in the glide
    bool started = false;
};

namespace {
pmi::RegisterPlugin<Mixer, pmi::IMpPlugin2> registerMixer(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Mixer"));
}
