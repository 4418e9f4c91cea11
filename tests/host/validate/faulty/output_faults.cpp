// Planted faults on audio outputs, one class each: a settled claim the output does not keep (an
// oscillator declared settled whenever its input is), an output a "bypass" leaves unwritten,
// and a render that writes one sample past its span.

#include <cmath>

#include "mp_sdk_audio.h"

class SettledLie : public pmi::MpBase2 {
public:
    SettledLie()
    {
        initializePin(audioIn);
        initializePin(audioOut);
    }
    void onPinsChanged() override
    {
        audioOut.setOutputStreaming(audioIn.isStreaming()); // the slip: the oscillator runs on
        selectRender(&SettledLie::render);
    }

private:
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i) {
            phase += 0.01f;
            if (phase > 6.2831853f)
                phase -= 6.2831853f;
            out[i] = in[i] + 0.5f * std::sin(phase);
        }
    }

    pmi::AudioInPin audioIn;
    pmi::AudioOutPin audioOut;
    float phase = 0.0f;
};

class UnwrittenOutput : public pmi::MpBase2 {
public:
    UnwrittenOutput()
    {
        initializePin(audioIn);
        initializePin(bypass);
        initializePin(audioOut);
    }
    void onPinsChanged() override
    {
        audioOut.setOutputStreaming(audioIn.isStreaming());
        selectRender(&UnwrittenOutput::render);
    }

private:
    void render(int32_t sampleFrames)
    {
        if (bypass.getValue())
            return; // the slip: a bypass must still copy the input
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i];
    }

    pmi::AudioInPin audioIn;
    pmi::BoolInPin bypass;
    pmi::AudioOutPin audioOut;
};

class Overrun : public pmi::MpBase2 {
public:
    Overrun()
    {
        initializePin(audioIn);
        initializePin(audioOut);
    }
    void onPinsChanged() override
    {
        audioOut.setOutputStreaming(audioIn.isStreaming());
        selectRender(&Overrun::render);
    }

private:
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i <= sampleFrames; ++i) // the slip: one sample too many
            out[i] = 0.5f * in[i];
    }

    pmi::AudioInPin audioIn;
    pmi::AudioOutPin audioOut;
};

namespace {
pmi::RegisterPlugin<SettledLie, pmi::IMpPlugin2> lie(pmi::MP_KIND_PROCESSOR, MP_TEXT("Settled Lie"));
pmi::RegisterPlugin<UnwrittenOutput, pmi::IMpPlugin2> unwritten(pmi::MP_KIND_PROCESSOR, MP_TEXT("Unwritten Output"));
pmi::RegisterPlugin<Overrun, pmi::IMpPlugin2> overrun(pmi::MP_KIND_PROCESSOR, MP_TEXT("Overrun"));
}
