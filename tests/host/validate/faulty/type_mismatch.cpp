// Planted fault: the description says the output "flag" is a bool, the code has an int pin.

#include "mp_sdk_audio.h"

class TypeMismatch : public pmi::MpBase2 {
public:
    TypeMismatch()
    {
        initializePin(flag);
        initializePin(trigger);
    }
    void onPinsChanged() override { flag.assign(trigger.getValue() ? 1 : 0); }

private:
    pmi::MpControlPin<int32_t, pmi::MP_DIR_OUT, pmi::MP_DT_INT32> flag;
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
};

namespace {
pmi::RegisterPlugin<TypeMismatch, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("Type Mismatch"));
}
