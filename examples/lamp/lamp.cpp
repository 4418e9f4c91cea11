// Lamp: a text output that follows a bool. While `on` is true `colour` is `onColour`, otherwise
// `offColour`; wired to a panel's colour pin it lights the panel while a key is held, a gate is
// open or a route is chosen. What it teaches:
// - text pins on a processor: the framework keeps room in each text pin, so copying one text
//   into another in process allocates nothing (up to that room);
// - an output that changes only when its value does: assign sends nothing for an equal value.
//
// Threads: the host calls setHost and open on one thread, then process on its processing
// thread; onPinsChanged runs inside process and allocates nothing.

#include "mp_sdk_audio.h"

class Lamp : public pmi::MpBase2 {
public:
    Lamp()
    {
        initializePin(on);        // pin 0
        initializePin(onColour);  // pin 1
        initializePin(offColour); // pin 2
        initializePin(colour);    // pin 3
        // The colour announced at the start, before any input arrives: the description's
        // default. setRaw stores a value without sending it.
        const pmi::WideString start = MP_TEXT("FFC040");
        colour.setRaw(static_cast<int32_t>(start.size() * sizeof(pmi::WideChar)), start.data());
    }

    void onPinsChanged() override { colour.assign(on.getValue() ? onColour.getValue() : offColour.getValue()); }

private:
    pmi::BoolInPin on;
    pmi::TextInPin onColour;
    pmi::TextInPin offColour;
    pmi::TextOutPin colour;
};

namespace {
pmi::RegisterPlugin<Lamp, pmi::IMpPlugin2> registerLamp(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Lamp"));
}
