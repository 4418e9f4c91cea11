// Planted fault: initializePin forgotten for the gain pin, so the output takes index 1 and
// the description's pin 2 does not exist.

#include "mp_sdk_audio.h"

class ForgottenPin : public pmi::MpBase2 {
public:
    ForgottenPin()
    {
        initializePin(audioIn);
        // initializePin(gain) is missing here.
        initializePin(audioOut);
    }
    void onPinsChanged() override { selectRender(&ForgottenPin::render); }

private:
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i] * gain.getValue();
    }

    pmi::AudioInPin audioIn;
    pmi::MpControlPin<float, pmi::MP_DIR_IN, pmi::MP_DT_FLOAT32> gain;
    pmi::AudioOutPin audioOut;
};

namespace {
pmi::RegisterPlugin<ForgottenPin, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("Forgotten Pin"));
}
