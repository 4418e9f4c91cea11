// Planted fault: a second exported function beside MP_GetFactory.

#include "mp_sdk_audio.h"

MP_EXPORT int32_t MP_GetVersion()
{
    return 3;
}

class SecondExport : public pmi::MpBase2 {
public:
    SecondExport() { initializePin(audioOut); }

private:
    pmi::AudioOutPin audioOut;
};

namespace {
pmi::RegisterPlugin<SecondExport, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("Second Export"));
}
