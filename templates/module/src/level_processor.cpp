// The processor: multiplies its audio input by the level pin and writes the result to its audio
// output. Replace render() with your own signal processing.
//
// Threads: the host creates the processor, calls setHost and open on one thread, then process on
// its processing thread, one call at a time. The framework calls onPinsChanged and the render
// function from inside process, where nothing may allocate, lock or throw.

#include "mp_sdk_audio.h"

class LevelProcessor : public pmi::MpBase2 {
public:
    LevelProcessor()
    {
        // Pins are numbered in the order they are registered, as in Starter.xml.
        initializePin(audioIn);   // 0
        initializePin(level);     // 1
        initializePin(audioOut);  // 2
    }

    // After the events of one sample time: new values, streaming starts and stops.
    void onPinsChanged() override
    {
        // A settled input times a constant is a settled output, so the host may let the
        // processor sleep once its output has settled.
        audioOut.setOutputStreaming(audioIn.isStreaming());
        selectRender(&LevelProcessor::render);
    }

private:
    // One span of the block, from blockOffset on.
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        const float gain = level.getValue();
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i] * gain;
    }

    pmi::AudioInPin audioIn;
    pmi::FloatInPin level;
    pmi::AudioOutPin audioOut;
};

namespace {
// The identifier is the one in Starter.xml; a processor and its panel may share it.
pmi::RegisterPlugin<LevelProcessor, pmi::IMpPlugin2> registerProcessor(pmi::MP_KIND_PROCESSOR,
                                                                       MP_TEXT("Starter Level"));
} // namespace
