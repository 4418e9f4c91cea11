// Mixer: four audio inputs, each with its own gain, summed and scaled by a master volume in
// decibels. What it teaches:
// - several audio inputs and one output, read and written span by span from blockOffset;
// - streaming: the output changes from sample to sample only while some input does, so the
//   processor tells the host when its output settles, and the host lets it sleep;
// - a control value in a unit people use (decibels) turned into the factor the render uses,
//   once per change rather than once per sample.
//
// Threads: the host creates the processor and calls setHost and open on one thread, then
// process on its processing thread, one call at a time. onPinsChanged and mix run inside
// process; they allocate nothing and lock nothing.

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

    // After the events of one sample time: a new gain or volume, an input that starts or stops
    // streaming. Everything the render needs is worked out here, once.
    void onPinsChanged() override
    {
        // -60 dB and below is silence, so the bottom of a fader really is off.
        const float v = volume.getValue();
        const float master = v <= kSilentDb ? 0.0f : std::pow(10.0f, v / 20.0f);
        bool anyStreaming = false;
        for (int i = 0; i < kInputs; ++i) {
            factor[i] = gain[i].getValue() * master;
            anyStreaming = anyStreaming || audioIn[i].isStreaming();
        }
        // A sum of settled inputs is settled: the host may let the mixer sleep, and keeps the
        // output's last value while it does.
        audioOut.setOutputStreaming(anyStreaming);
        selectRender(&Mixer::mix);
    }

private:
    static constexpr int kInputs = 4;
    static constexpr float kSilentDb = -60.0f;

    // One span of the block: out = sum of factor[i] * in[i].
    void mix(int32_t sampleFrames)
    {
        const float* in0 = audioIn[0].getBuffer() + blockOffset;
        const float* in1 = audioIn[1].getBuffer() + blockOffset;
        const float* in2 = audioIn[2].getBuffer() + blockOffset;
        const float* in3 = audioIn[3].getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        const float f0 = factor[0], f1 = factor[1], f2 = factor[2], f3 = factor[3];
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = f0 * in0[i] + f1 * in1[i] + f2 * in2[i] + f3 * in3[i];
    }

    pmi::AudioInPin audioIn[kInputs];  // pins 0-3
    pmi::FloatInPin gain[kInputs];     // pins 4-7: linear factors
    pmi::FloatInPin volume;            // pin 8: decibels
    pmi::AudioOutPin audioOut;         // pin 9

    float factor[kInputs] = {1.0f, 1.0f, 1.0f, 1.0f}; // gain times the master factor
};

namespace {
pmi::RegisterPlugin<Mixer, pmi::IMpPlugin2> registerMixer(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Mixer"));
}
