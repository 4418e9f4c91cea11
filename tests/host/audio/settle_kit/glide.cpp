// "Glide": moves its output in a straight line to each new target over the given time (at the
// host's sample rate), then holds the target, declared settled from the first sample that
// reaches it. Sample j of a glide from `start` (j from 1 to n) is start + (target - start) *
// (j / n) in float, the last one the target itself.

#include <algorithm>
#include <cmath>

#include "mp_sdk_audio.h"

using namespace pmi;

namespace {

class Glide : public MpBase2 {
public:
    Glide()
    {
        initializePin(target);
        initializePin(milliseconds);
        initializePin(audioOut);
    }

    int32_t open() override
    {
        MpBase2::open();
        selectRender(&Glide::render);
        return MP_OK;
    }

    void onPinsChanged() override
    {
        if (!target.isUpdated())
            return;
        start = current;
        goal = target.getValue();
        length = std::max(1, static_cast<int32_t>(std::lround(milliseconds.getValue() * getSampleRate() / 1000.0f)));
        done = 0;
        audioOut.setOutputStreaming(true);
    }

    void render(int32_t frames)
    {
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < frames; ++i) {
            if (done < length) {
                ++done;
                current = done == length ? goal : start + (goal - start) * (static_cast<float>(done) / length);
                if (done == length)
                    audioOut.setOutputStreaming(false, blockOffset + i);
            }
            out[i] = current;
        }
    }

private:
    FloatInPin target;
    FloatInPin milliseconds;
    AudioOutPin audioOut;
    float start = 0;
    float goal = 0;
    float current = 0;
    int32_t length = 0;
    int32_t done = 0;
};

RegisterPlugin<Glide, IMpPlugin2> registered(MP_KIND_PROCESSOR, MP_TEXT("Glide"));

} // namespace
