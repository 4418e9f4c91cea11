// docs/writing-a-module.md, "MIDI in and out": a processor that moves every note by a number of
// semitones and passes every other message through.

#include <algorithm>

#include "mp_sdk_audio.h"

class Transpose : public pmi::MpBase2 {
public:
    Transpose()
    {
        initializePin(midiIn);    // 0
        initializePin(semitones); // 1
        initializePin(midiOut);   // 2
    }

    // One call per message, at its time: getBlockOffset() is its sample in the block, and what
    // the processor sends from here is timed there too. The bytes are the host's, for this call.
    void onMidi(int32_t pinIndex, const uint8_t* bytes, int32_t size) override
    {
        if (size == 3 && ((bytes[0] & 0xF0) == 0x80 || (bytes[0] & 0xF0) == 0x90)) { // note off, on
            const int32_t note = std::clamp(bytes[1] + semitones.getValue(), 0, 127);
            const uint8_t moved[3] = {bytes[0], static_cast<uint8_t>(note), bytes[2]};
            midiOut.send(moved, 3);
        } else {
            midiOut.send(bytes, size);
        }
    }

private:
    pmi::MidiInPin midiIn;
    pmi::IntInPin semitones;
    pmi::MidiOutPin midiOut;
};

namespace {
pmi::RegisterPlugin<Transpose, pmi::IMpPlugin2> registerTranspose(pmi::MP_KIND_PROCESSOR,
                                                                  MP_TEXT("Doc Transpose"));
} // namespace
