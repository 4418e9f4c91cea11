// "Gain": its input times a gain. The output streams while the input streams; settled, the
// processor renders the host's countdown and sleeps, as the framework arranges.

#include "mp_sdk_audio.h"

using namespace pmi;

namespace {

class Gain : public MpBase2 {
public:
    Gain()
    {
        initializePin(audioIn);
        initializePin(gain);
        initializePin(audioOut);
    }

    void onPinsChanged() override
    {
        selectRender(&Gain::render);
        audioOut.setOutputStreaming(audioIn.isStreaming());
    }

    void render(int32_t frames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        const float g = gain.getValue();
        for (int32_t i = 0; i < frames; ++i)
            out[i] = in[i] * g;
    }

private:
    AudioInPin audioIn;
    FloatInPin gain;
    AudioOutPin audioOut;
};

RegisterPlugin<Gain, IMpPlugin2> registered(MP_KIND_PROCESSOR, MP_TEXT("Gain"));

} // namespace
