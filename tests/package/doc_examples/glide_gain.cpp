// docs/writing-a-module.md, "Sleep and streaming" and "The sample rate": a gain that glides to
// each new value in 10 ms, whatever the sample rate, and lets the host put it to sleep when
// its output has settled.

#include <algorithm>

#include "mp_sdk_audio.h"

class GlideGain : public pmi::MpBase2 {
public:
    GlideGain()
    {
        initializePin(audioIn);  // 0
        initializePin(gain);     // 1
        initializePin(audioOut); // 2
    }

    int32_t open() override
    {
        MpBase2::open(); // reads the sample rate and the largest block size from the host
        glideSamples = std::max(1, static_cast<int32_t>(0.010f * getSampleRate()));
        return pmi::MP_OK;
    }

    void onPinsChanged() override
    {
        if (gain.isUpdated()) {
            // The first value applies at once; each later one glides.
            remaining = started ? glideSamples : 0;
            step = (gain.getValue() - current) / static_cast<float>(glideSamples);
            if (remaining == 0)
                current = gain.getValue();
            started = true;
        }
        // The output changes from sample to sample while the input does or the glide runs.
        audioOut.setOutputStreaming(audioIn.isStreaming() || remaining > 0);
        selectRender(&GlideGain::render);
    }

private:
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i) {
            if (remaining > 0) {
                current = --remaining == 0 ? gain.getValue() : current + step;
                if (remaining == 0 && !audioIn.isStreaming())
                    audioOut.setOutputStreaming(false, blockOffset + i); // settled from here on
            }
            out[i] = in[i] * current;
        }
    }

    pmi::AudioInPin audioIn;
    pmi::FloatInPin gain;
    pmi::AudioOutPin audioOut;
    int32_t glideSamples = 441;
    int32_t remaining = 0;
    float current = 0.0f;
    float step = 0.0f;
    bool started = false;
};

namespace {
pmi::RegisterPlugin<GlideGain, pmi::IMpPlugin2> registerGlideGain(pmi::MP_KIND_PROCESSOR,
                                                                  MP_TEXT("Doc Glide Gain"));
} // namespace
