// Compiles: every control pin's value type agrees with its data type.
#include "mp_sdk_audio.h"

// Pins of all four control types covered here, each with a value type matching its data type; the
// text pin is the only output.
class RightPins : public pmi::MpBase2 {
public:
    RightPins()
    {
        initializePin(flag);
        initializePin(number);
        initializePin(level);
        initializePin(label);
    }

private:
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> flag;
    pmi::MpControlPin<int32_t, pmi::MP_DIR_IN, pmi::MP_DT_INT32> number;
    pmi::MpControlPin<float, pmi::MP_DIR_IN, pmi::MP_DT_FLOAT32> level;
    pmi::MpControlPin<pmi::WideString, pmi::MP_DIR_OUT, pmi::MP_DT_TEXT> label;
};

// Calling new instantiates the constructor and every pin's template, so any type check they hold
// runs when this file compiles.
RightPins* makeRightPins() { return new RightPins; }
