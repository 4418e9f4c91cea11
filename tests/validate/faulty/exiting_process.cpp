// Planted faults for tests in the validator's own process: "Exiting Process" calls exit(0) once
// its trigger is set; "Closing Output" closes descriptor 1 (standard output) once its trigger is
// set.

#include "mp_sdk_audio.h"

#include <cstdlib>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

class ExitingProcess : public pmi::MpBase2 {
public:
    ExitingProcess() { initializePin(trigger); }
    void onPinsChanged() override
    {
        if (trigger.getValue())
            std::exit(0);
    }

private:
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
};

class ClosingOutput : public pmi::MpBase2 {
public:
    ClosingOutput() { initializePin(trigger); }
    void onPinsChanged() override
    {
        if (trigger.getValue()) {
#if defined(_WIN32)
            _close(1);
#else
            close(1);
#endif
        }
    }

private:
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
};

namespace {
pmi::RegisterPlugin<ExitingProcess, pmi::IMpPlugin2> exiting(pmi::MP_KIND_PROCESSOR, MP_TEXT("Exiting Process"));
pmi::RegisterPlugin<ClosingOutput, pmi::IMpPlugin2> closing(pmi::MP_KIND_PROCESSOR, MP_TEXT("Closing Output"));
}
