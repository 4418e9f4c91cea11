// Planted fault: the constructor takes a reference of its own, so the object starts at count 2.

#include "mp_sdk_audio.h"

class CountTwo : public pmi::MpBase2 {
public:
    CountTwo()
    {
        initializePin(audioOut);
        addRef(); // the fault
    }

private:
    pmi::AudioOutPin audioOut;
};

namespace {
pmi::RegisterPlugin<CountTwo, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("Count Two"));
}
