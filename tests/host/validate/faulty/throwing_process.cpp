// Planted faults: processors that throw out of process once their trigger is set (a library call
// that throws, unguarded). The block loop catches nothing, so the exception leaves the module.
// "Throwing" throws a standard exception; "Foreign Throw" throws what the host's runtime cannot
// catch: on Windows the exception of a module built with the Microsoft compiler (its SEH code,
// raised as that runtime raises it), elsewhere a plain int.

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "mp_sdk_audio.h"

class Throwing : public pmi::MpBase2 {
public:
    Throwing()
    {
        initializePin(trigger);
        initializePin(audioOut);
    }
    void onPinsChanged() override
    {
        if (trigger.getValue())
            throw std::runtime_error("table lookup out of range");
        selectRender(&Throwing::render);
    }

protected:
    void render(int32_t sampleFrames)
    {
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = 0.0f;
    }

    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
    pmi::AudioOutPin audioOut;
};

class ForeignThrow : public Throwing {
public:
    void onPinsChanged() override
    {
        if (trigger.getValue()) {
#if defined(_WIN32)
            RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
            throw 42;
#endif
        }
        Throwing::onPinsChanged();
    }
};

namespace {
pmi::RegisterPlugin<ForeignThrow, pmi::IMpPlugin2> foreign(pmi::MP_KIND_PROCESSOR, MP_TEXT("Foreign Throw"));
pmi::RegisterPlugin<Throwing, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("Throwing"));
}
