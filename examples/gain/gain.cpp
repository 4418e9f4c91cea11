// Gain: the smallest useful processor. It multiplies its audio input by a control value and
// writes the result to its audio output. A starting point for a module of your own; the whole
// module is this file, its pin description (Gain.xml) and one line of CMake.
//
// Threads: the host creates the processor, calls setHost and open on one thread, then process
// on its processing thread, one call at a time. The framework calls onPinsChanged and the render
// function from inside process.

#include "mp_sdk_audio.h"

class Gain : public pmi::MpBase2 {
public:
    Gain()
    {
        // Pins are numbered in the order they are registered: 0, 1, 2 (as in Gain.xml).
        initializePin(audioIn);
        initializePin(gain);
        initializePin(audioOut);
    }

    // After the events of one sample time: new values, streaming starts and stops.
    void onPinsChanged() override
    {
        // A settled input times a constant is a settled output: the host may then let the
        // processor sleep once the output has settled.
        audioOut.setOutputStreaming(audioIn.isStreaming());
        selectRender(&Gain::render);
    }

private:
    // Renders one span of the block, starting at blockOffset. Allocates nothing.
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        const float g = gain.getValue();
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i] * g;
    }

    pmi::AudioInPin audioIn;   // pin 0
    pmi::FloatInPin gain;      // pin 1
    pmi::AudioOutPin audioOut; // pin 2
};

namespace {

// Registered when the module is loaded: processors hand the host their IMpPlugin2 interface.
pmi::RegisterPlugin<Gain, pmi::IMpPlugin2> registerGain(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Gain"));

} // namespace
