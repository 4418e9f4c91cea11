// Planted fault: of two classes, "Crashing" writes through a null pointer once its trigger
// is set; "Steady" is sound and must pass while the other crashes.

#include "mp_sdk_audio.h"

class Steady : public pmi::MpBase2 {
public:
    Steady()
    {
        initializePin(trigger);
        initializePin(audioOut);
    }
    void onPinsChanged() override { selectRender(&Steady::render); }

protected:
    void render(int32_t sampleFrames)
    {
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = trigger.getValue() ? 0.5f : 0.0f;
    }

    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
    pmi::AudioOutPin audioOut;
};

class Crashing : public Steady {
public:
    void onPinsChanged() override
    {
        if (trigger.getValue())
            *target = 1; // the crash
        Steady::onPinsChanged();
    }

private:
    volatile int* target = nullptr;
};

namespace {
pmi::RegisterPlugin<Steady, pmi::IMpPlugin2> steady(pmi::MP_KIND_PROCESSOR, MP_TEXT("Steady"));
pmi::RegisterPlugin<Crashing, pmi::IMpPlugin2> crashing(pmi::MP_KIND_PROCESSOR, MP_TEXT("Crashing"));
}
