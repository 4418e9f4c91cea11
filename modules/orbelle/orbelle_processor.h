#pragma once
// The Orbelle processor: mirrors one boolean input to a boolean output, and turns a second
// boolean input into MIDI notes: a note-on when it becomes true, a note-off when it becomes
// false, on the channel and with the note number of two integer inputs, velocity 100.
//
// Threads: the host creates the processor and calls setHost and open from one thread before
// processing starts, then process from its processing thread, one call at a time. All the
// processor's work happens in onPinsChanged, inside process.

#include <cstdint>

#include "mp_sdk_audio.h"

class Orbelle : public pmi::MpBase2 {
public:
    Orbelle();

    // After the events of one time stamp (processing thread, inside process). Outputs are timed
    // at the current blockOffset: the time of those events. Allocates nothing: a message is
    // built in a local buffer, which the host reads during `send`.
    void onPinsChanged() override;

private:
    void mirror();
    void playNotes();

    pmi::MpControlPin<bool, pmi::MP_DIR_OUT, pmi::MP_DT_BOOL> mirrorOut;       // pin 0
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> mirrorIn;         // pin 1
    pmi::MidiOutPin midiOut;                                                   // pin 2
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> noteGate;         // pin 3
    pmi::MpControlPin<int32_t, pmi::MP_DIR_IN, pmi::MP_DT_INT32> midiChannel;  // pin 4: 1-16
    pmi::MpControlPin<int32_t, pmi::MP_DIR_IN, pmi::MP_DT_INT32> noteNumber;   // pin 5: 0-127

    // The last value each input passed on, kept apart so that one input's changes never hide
    // or fake a change of the other.
    bool lastMirror = false;
    bool lastGate = false;
    // Channel (0-15) and note number of the note that is sounding, so that its note-off ends
    // that very note even when the channel or note number changed while it sounded.
    uint8_t soundingChannel = 0;
    uint8_t soundingNote = 0;
};
