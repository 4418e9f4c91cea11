// Planted fault: a module that needs a library of its author's (pm_missing_helper) which is not
// beside it nor on the search path. The loader refuses the module; the host names the library.

#include "mp_sdk_audio.h"

extern "C" float pmMissingHelperGain();

class MissingDependency : public pmi::MpBase2 {
public:
    MissingDependency()
    {
        initializePin(audioIn);
        initializePin(audioOut);
    }
    void onPinsChanged() override { selectRender(&MissingDependency::render); }

private:
    void render(int32_t sampleFrames)
    {
        const float gain = pmMissingHelperGain();
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = gain * in[i];
    }

    pmi::AudioInPin audioIn;
    pmi::AudioOutPin audioOut;
};

namespace {
pmi::RegisterPlugin<MissingDependency, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("Missing Dependency"));
}
