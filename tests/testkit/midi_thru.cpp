// "MIDI Thru": every message on its input goes out of its output at once. A ring of them is a
// feedback cycle of MIDI.

#include "mp_sdk_audio.h"

class MidiThru : public pmi::MpBase2 {
public:
    MidiThru()
    {
        initializePin(midiIn);
        initializePin(midiOut);
    }

    void onMidi(int32_t, const uint8_t* bytes, int32_t size) override { midiOut.send(bytes, size); }

private:
    pmi::MidiInPin midiIn;   // 0
    pmi::MidiOutPin midiOut; // 1
};

namespace {
pmi::RegisterPlugin<MidiThru, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("MIDI Thru"));
}
