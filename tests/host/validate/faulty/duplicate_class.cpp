// Planted fault: two classes registered under one identifier and kind (a copied source file
// whose registration was not renamed). Built as a checking build, which stops while loading.

#include "mp_sdk_audio.h"

template <int Gain>
class Scaler : public pmi::MpBase2 {
public:
    Scaler()
    {
        initializePin(audioIn);
        initializePin(audioOut);
    }
    void onPinsChanged() override { selectRender(&Scaler::render); }

private:
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i] * Gain;
    }

    pmi::AudioInPin audioIn;
    pmi::AudioOutPin audioOut;
};

namespace {
pmi::RegisterPlugin<Scaler<1>, pmi::IMpPlugin2> first(pmi::MP_KIND_PROCESSOR, MP_TEXT("Duplicate Class"));
pmi::RegisterPlugin<Scaler<2>, pmi::IMpPlugin2> second(pmi::MP_KIND_PROCESSOR, MP_TEXT("Duplicate Class"));
}
