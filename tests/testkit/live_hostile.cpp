// Processors that misbehave in `process`, for the live host's tests: each plays a steady 0.25
// on its audio output; once its trigger is set,
// - Crasher writes to an address in page 0, which is never mapped;
// - Staller spins and never returns;
// - Flooder sends 3000 values a block on valueOut, in the block's first span;
// - Allocator allocates (and frees) a little memory on the heap in every span.

#include <cstdint>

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
            out[i] = 0.25f;
    }

    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
    pmi::AudioOutPin audioOut;
};

class Crasher : public Steady {
public:
    void onPinsChanged() override
    {
        if (trigger.getValue())
            *target = 1; // the crash
        Steady::onPinsChanged();
    }

private:
    // Not null: a sanitizer build would report a null store itself and end the process before
    // the fault. Page 0 is never mapped, so this faults all the same.
    volatile int* target = reinterpret_cast<volatile int*>(uintptr_t{64});
};

class Staller : public Steady {
public:
    void onPinsChanged() override
    {
        while (trigger.getValue())
            spins = spins + 1; // the stall
        Steady::onPinsChanged();
    }

private:
    volatile uint64_t spins = 0;
};

class Flooder : public Steady {
public:
    Flooder()
    {
        initializePin(valueOut);
        initializePin(valueIn);
    }
    void onPinsChanged() override { selectRender(&Flooder::flood); }

private:
    void flood(int32_t sampleFrames)
    {
        render(sampleFrames);
        if (!trigger.getValue() || blockOffset != 0)
            return;
        for (int32_t i = 0; i < 3000; ++i)
            valueOut.assign(next++, blockOffset + (i * sampleFrames) / 3000);
    }

    pmi::MpControlPin<float, pmi::MP_DIR_OUT, pmi::MP_DT_FLOAT32> valueOut;
    pmi::MpControlPin<float, pmi::MP_DIR_IN, pmi::MP_DT_FLOAT32> valueIn;
    float next = 1.0f;
};

class Allocator : public Steady {
public:
    void onPinsChanged() override { selectRender(&Allocator::allocate); }

private:
    void allocate(int32_t sampleFrames)
    {
        render(sampleFrames);
        if (!trigger.getValue())
            return;
        // Through a volatile pointer, so that the compiler keeps the pair.
        kept = new char[64];
        delete[] kept;
    }

    char* volatile kept = nullptr;
};

namespace {
pmi::RegisterPlugin<Allocator, pmi::IMpPlugin2> allocator(pmi::MP_KIND_PROCESSOR, MP_TEXT("Allocator"));
pmi::RegisterPlugin<Crasher, pmi::IMpPlugin2> crasher(pmi::MP_KIND_PROCESSOR, MP_TEXT("Crasher"));
pmi::RegisterPlugin<Staller, pmi::IMpPlugin2> staller(pmi::MP_KIND_PROCESSOR, MP_TEXT("Staller"));
pmi::RegisterPlugin<Flooder, pmi::IMpPlugin2> flooder(pmi::MP_KIND_PROCESSOR, MP_TEXT("Flooder"));
}
