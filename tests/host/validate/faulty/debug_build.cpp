// Not a fault: a sound gain built as a checking build (NDEBUG undefined) whatever the
// framework library was built as, the way a module's Debug build links an installed release
// SDK. The validator must treat it as the checking build it is.

#include "mp_sdk_audio.h"

class DebugBuild : public pmi::MpBase2 {
public:
    DebugBuild()
    {
        initializePin(audioIn);
        initializePin(gain);
        initializePin(audioOut);
    }
    void onPinsChanged() override { selectRender(&DebugBuild::render); }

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
pmi::RegisterPlugin<DebugBuild, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("Debug Build"));
}
