// Planted fault: process takes ten times as long as the audio it renders (it waits), so the
// processor runs at about 0.1x real time on any machine.

#include <chrono>
#include <thread>

#include "mp_sdk_audio.h"

class SlowProcess : public pmi::MpBase2 {
public:
    SlowProcess()
    {
        initializePin(audioIn);
        initializePin(audioOut);
    }
    void onPinsChanged() override { selectRender(&SlowProcess::render); }

private:
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i] * 0.5f;
        // Ten times the block's duration at 48 kHz.
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(sampleFrames) * 10 * 1000000 / 48000));
    }

    pmi::AudioInPin audioIn;
    pmi::AudioOutPin audioOut;
};

namespace {
pmi::RegisterPlugin<SlowProcess, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("Slow Process"));
}
