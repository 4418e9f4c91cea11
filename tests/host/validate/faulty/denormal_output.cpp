// Planted fault: the output carries a denormal sample (sample 3 of every block), as a filter's
// decaying state does when nothing flushes it to zero.

#include "mp_sdk_audio.h"

class DenormalOutput : public pmi::MpBase2 {
public:
    // No input brings an onPinsChanged: the render is chosen here, so every block is written.
    DenormalOutput()
    {
        initializePin(audioOut);
        selectRender(&DenormalOutput::render);
    }

private:
    void render(int32_t sampleFrames)
    {
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = blockOffset + i == 3 ? 1e-40f : 0.0f;
    }

    pmi::AudioOutPin audioOut;
};

namespace {
pmi::RegisterPlugin<DenormalOutput, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("Denormal Output"));
}
