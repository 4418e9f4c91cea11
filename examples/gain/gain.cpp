// Gain: the smallest useful processor. It multiplies its audio input by a control value and
// writes the result to its audio output. A starting point for a module of your own; the whole
// module is this file, its pin description (Gain.xml) and one line of CMake.
//
// A new gain is not applied as a step: a jump in level between two samples is a click you hear
// (0.5 to 2 on a sine is a burst of high frequencies). Instead the gain glides in a straight line
// to each new value over 10 ms, starting at the very sample of the change. The first value, when
// there is nothing to glide from, applies at once.
//
// Threads: the host creates the processor, calls setHost and open on one thread, then process
// on its processing thread, one call at a time. The framework calls onPinsChanged and the render
// function from inside process.

#include <algorithm>

#include "mp_sdk_audio.h"

class Gain : public pmi::MpBase2 {
public:
    static constexpr float kGlideSeconds = 0.010f;

    Gain()
    {
        // Pins are numbered in the order they are registered: 0, 1, 2 (as in Gain.xml).
        initializePin(audioIn);
        initializePin(gain);
        initializePin(audioOut);
    }

    // The sample rate is known from here on: the glide's length in samples follows from it.
    int32_t open() override
    {
        MpBase2::open();
        glideSamples = std::max(1, static_cast<int32_t>(kGlideSeconds * getSampleRate()));
        return pmi::MP_OK;
    }

    // After the events of one sample time: new values, streaming starts and stops.
    void onPinsChanged() override
    {
        if (gain.isUpdated()) {
            remaining = started ? glideSamples : 0;
            step = (gain.getValue() - current) / static_cast<float>(glideSamples);
            if (remaining == 0)
                current = gain.getValue();
            started = true;
        }
        // A settled input times a constant is a settled output: the host may then let the
        // processor sleep once the output has settled. While the gain glides it changes.
        audioOut.setOutputStreaming(audioIn.isStreaming() || remaining > 0);
        selectRender(&Gain::render);
    }

private:
    // Renders one span of the block, starting at blockOffset. Allocates nothing.
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        int32_t i = 0;
        // The glide: one step a sample, landing exactly on the new value.
        for (; i < sampleFrames && remaining > 0; ++i) {
            current = --remaining == 0 ? gain.getValue() : current + step;
            if (remaining == 0 && !audioIn.isStreaming())
                audioOut.setOutputStreaming(false, blockOffset + i); // settled from here on
            out[i] = in[i] * current;
        }
        // Then a plain loop at the settled gain.
        const float g = current;
        for (; i < sampleFrames; ++i)
            out[i] = in[i] * g;
    }

    pmi::AudioInPin audioIn;   // pin 0
    pmi::FloatInPin gain;      // pin 1
    pmi::AudioOutPin audioOut; // pin 2

    int32_t glideSamples = 441; // 10 ms, set in open
    int32_t remaining = 0;      // samples left in the glide
    float current = 0.0f;       // the gain applied to the last sample
    float step = 0.0f;
    bool started = false;
};

namespace {

// Registered when the module is loaded: processors hand the host their IMpPlugin2 interface.
pmi::RegisterPlugin<Gain, pmi::IMpPlugin2> registerGain(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Gain"));

} // namespace
