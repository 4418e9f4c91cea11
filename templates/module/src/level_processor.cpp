// The processor: multiplies its audio input by the level pin and writes the result to its audio
// output. Replace render() with your own signal processing.
//
// A new level glides in a straight line over 10 ms from the sample of its change, since a step
// in level between two samples is a click you hear; the first value applies at once.
//
// Threads: the host creates the processor, calls setHost and open on one thread, then process on
// its processing thread, one call at a time. The framework calls onPinsChanged and the render
// function from inside process, where nothing may allocate, lock or throw.

#include <algorithm>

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

    // The sample rate is known from here on: the glide's length in samples follows from it.
    int32_t open() override
    {
        MpBase2::open();
        glideSamples = std::max(1, static_cast<int32_t>(0.010f * getSampleRate()));
        return pmi::MP_OK;
    }

    // After the events of one sample time: new values, streaming starts and stops.
    void onPinsChanged() override
    {
        if (level.isUpdated()) {
            remaining = started ? glideSamples : 0;
            step = (level.getValue() - current) / static_cast<float>(glideSamples);
            if (remaining == 0)
                current = level.getValue();
            started = true;
        }
        // A settled input times a constant is a settled output, so the host may let the
        // processor sleep once its output has settled; while the level glides it changes.
        audioOut.setOutputStreaming(audioIn.isStreaming() || remaining > 0);
        selectRender(&LevelProcessor::render);
    }

private:
    // One span of the block, from blockOffset on.
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        int32_t i = 0;
        for (; i < sampleFrames && remaining > 0; ++i) {
            current = --remaining == 0 ? level.getValue() : current + step;
            if (remaining == 0 && !audioIn.isStreaming())
                audioOut.setOutputStreaming(false, blockOffset + i); // settled from here on
            out[i] = in[i] * current;
        }
        const float gain = current;
        for (; i < sampleFrames; ++i)
            out[i] = in[i] * gain;
    }

    pmi::AudioInPin audioIn;
    pmi::FloatInPin level;
    pmi::AudioOutPin audioOut;

    int32_t glideSamples = 441; // 10 ms, set in open
    int32_t remaining = 0;      // samples left in the glide
    float current = 0.0f;       // the level applied to the last sample
    float step = 0.0f;
    bool started = false;
};

namespace {
// The identifier is the one in Starter.xml; a processor and its panel may share it.
pmi::RegisterPlugin<LevelProcessor, pmi::IMpPlugin2> registerProcessor(pmi::MP_KIND_PROCESSOR,
                                                                       MP_TEXT("Starter Level"));
} // namespace
