// Planted fault (for the time limit): once its trigger is set, the processor spins forever.

#include "mp_sdk_audio.h"

class StallingProcess : public pmi::MpBase2 {
public:
    StallingProcess() { initializePin(trigger); }
    void onPinsChanged() override
    {
        while (trigger.getValue())
            spins = spins + 1; // the hang
    }

private:
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
    volatile uint64_t spins = 0;
};

namespace {
pmi::RegisterPlugin<StallingProcess, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("Stalling Process"));
}
