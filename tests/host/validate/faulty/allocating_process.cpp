// Planted fault: the render function keeps a copy of its input in a new vector every block.

#include <vector>

#include "mp_sdk_audio.h"

class AllocatingProcess : public pmi::MpBase2 {
public:
    AllocatingProcess()
    {
        initializePin(audioIn);
        initializePin(audioOut);
    }
    void onPinsChanged() override { selectRender(&AllocatingProcess::render); }

private:
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        lastSpan = std::vector<float>(in, in + sampleFrames); // a heap allocation on the audio thread
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = lastSpan[static_cast<size_t>(i)];
    }

    pmi::AudioInPin audioIn;
    pmi::AudioOutPin audioOut;
    std::vector<float> lastSpan;
};

namespace {
pmi::RegisterPlugin<AllocatingProcess, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR,
                                                                     MP_TEXT("Allocating Process"));
}
