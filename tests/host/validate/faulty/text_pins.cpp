// Text pins as authors write them: one processor never touches its text pins (the framework's
// storage alone must not allocate inside process), the other builds a text in its render
// function (its own allocation, which the validator must still name).

#include <string>

#include "mp_sdk_audio.h"

class TextUntouched : public pmi::MpBase2 {
public:
    TextUntouched()
    {
        initializePin(audioIn);
        initializePin(label);
        initializePin(audioOut);
        initializePin(status);
    }
    void onPinsChanged() override
    {
        audioOut.setOutputStreaming(audioIn.isStreaming());
        selectRender(&TextUntouched::render);
    }

private:
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i];
    }

    pmi::AudioInPin audioIn;
    pmi::TextInPin label;
    pmi::AudioOutPin audioOut;
    pmi::TextOutPin status;
};

class TextInRender : public pmi::MpBase2 {
public:
    TextInRender()
    {
        initializePin(audioIn);
        initializePin(audioOut);
        initializePin(status);
    }
    void onPinsChanged() override
    {
        audioOut.setOutputStreaming(audioIn.isStreaming());
        selectRender(&TextInRender::render);
    }

private:
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i];
        spans += 1;
        status.assign("spans rendered: " + std::to_string(spans)); // a new string each span
    }

    pmi::AudioInPin audioIn;
    pmi::AudioOutPin audioOut;
    pmi::TextOutPin status;
    long spans = 0;
};

namespace {
pmi::RegisterPlugin<TextUntouched, pmi::IMpPlugin2> untouched(pmi::MP_KIND_PROCESSOR, MP_TEXT("Text Untouched"));
pmi::RegisterPlugin<TextInRender, pmi::IMpPlugin2> inRender(pmi::MP_KIND_PROCESSOR, MP_TEXT("Text In Render"));
}
