// "Sleepy": one audio output whose streaming state follows a bool input, an int input that
// steers the sleep mode, and a render function that writes 1.0 to every sample it renders.

#include "probed_processor.h"

using namespace pmi;

namespace audiokit {
namespace {

class Sleepy : public ProbedProcessor {
public:
    Sleepy()
    {
        initializePin(outStreaming);
        initializePin(mode);
        initializePin(audioOut);
        members = {&outStreaming, &mode, &audioOut};
        mainRender = static_cast<RenderFunction>(&Sleepy::renderOnes);
        otherRender = static_cast<RenderFunction>(&Sleepy::renderTwos);
        selectRender(&Sleepy::renderOnes);
    }

    void onPinsChanged() override
    {
        int32_t updated = 0;
        updated |= outStreaming.isUpdated() ? 1 << sleepy::outStreaming : 0;
        updated |= mode.isUpdated() ? 1 << sleepy::mode : 0;
        note(kPinsChanged, -1, 0, 0, updated);
        if (outStreaming.isUpdated())
            audioOut.setOutputStreaming(outStreaming.getValue());
        if (mode.isUpdated()) {
            switch (mode.getValue()) {
            case sleepy::modeAlwaysWatch:
                setSleepMode(true);
                break;
            case sleepy::modeNeverSleep:
                setSleepMode(false);
                break;
            case sleepy::modeExtendAwake:
                extendAwake();
                break;
            default:
                break;
            }
        }
    }

    // Render functions: run inside process, allocate nothing.
    void renderOnes(int32_t frames) { fill(frames, 1.0f, 1); }
    void renderTwos(int32_t frames) { fill(frames, 2.0f, 2); }

private:
    void fill(int32_t frames, float value, int32_t which)
    {
        noteRender(frames, which);
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < frames; ++i)
            out[i] = value;
    }

    Logged<MpControlPin<bool, MP_DIR_IN, MP_DT_BOOL>> outStreaming;
    Logged<MpControlPin<int32_t, MP_DIR_IN, MP_DT_INT32>> mode;
    AudioOutPin audioOut;
};

RegisterPlugin<Sleepy, IMpPlugin2> regSleepy(MP_KIND_PROCESSOR, MP_TEXT("Sleepy"));

} // namespace
} // namespace audiokit
