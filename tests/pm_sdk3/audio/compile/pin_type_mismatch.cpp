// Must not compile: a control pin holding an int32_t declared with the bool data type.
#include "mp_sdk_audio.h"

class WrongPin : public pmi::MpBase2 {
public:
    WrongPin() { initializePin(flag); }

private:
    pmi::MpControlPin<int32_t, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> flag;
};

WrongPin* makeWrongPin() { return new WrongPin; }
