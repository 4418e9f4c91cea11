// Planted fault: pins registered in another order than described, each pair of different types:
// the inputs (audio and float) in one class, the outputs (audio and float) in the other.

#include "mp_sdk_audio.h"

class SwappedInputs : public pmi::MpBase2 {
public:
    SwappedInputs()
    {
        initializePin(depth);   // described as pin 1
        initializePin(audioIn); // described as pin 0
        initializePin(audioOut);
    }
    void onPinsChanged() override
    {
        audioOut.setOutputStreaming(audioIn.isStreaming());
        selectRender(&SwappedInputs::render);
    }

private:
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i] * depth.getValue();
    }

    pmi::FloatInPin depth;
    pmi::AudioInPin audioIn;
    pmi::AudioOutPin audioOut;
};

class SwappedOutputs : public pmi::MpBase2 {
public:
    SwappedOutputs()
    {
        initializePin(audioIn);
        initializePin(lfo);      // described as pin 2
        initializePin(audioOut); // described as pin 1
    }
    void onPinsChanged() override
    {
        audioOut.setOutputStreaming(audioIn.isStreaming());
        selectRender(&SwappedOutputs::render);
    }

private:
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i];
    }

    pmi::AudioInPin audioIn;
    pmi::FloatOutPin lfo;
    pmi::AudioOutPin audioOut;
};

namespace {
pmi::RegisterPlugin<SwappedInputs, pmi::IMpPlugin2> inputs(pmi::MP_KIND_PROCESSOR, MP_TEXT("Swapped Inputs"));
pmi::RegisterPlugin<SwappedOutputs, pmi::IMpPlugin2> outputs(pmi::MP_KIND_PROCESSOR, MP_TEXT("Swapped Outputs"));
}
