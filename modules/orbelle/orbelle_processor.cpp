#include "orbelle_processor.h"

#include <algorithm>

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kVelocity = 100;

} // namespace

Orbelle::Orbelle()
{
    initializePin(mirrorOut);
    initializePin(mirrorIn);
    initializePin(midiOut);
    initializePin(noteGate);
    initializePin(midiChannel);
    initializePin(noteNumber);
}

void Orbelle::onPinsChanged()
{
    mirror();
    playNotes();
}

void Orbelle::mirror()
{
    if (!mirrorIn.isUpdated() || mirrorIn.getValue() == lastMirror)
        return;
    lastMirror = mirrorIn.getValue();
    mirrorOut.assign(lastMirror); // sends only when the output changes
}

void Orbelle::playNotes()
{
    if (!noteGate.isUpdated() || noteGate.getValue() == lastGate)
        return;
    lastGate = noteGate.getValue();

    uint8_t message[3];
    if (lastGate) {
        // Out-of-range pin values are held to the nearest valid channel and note, so every
        // message is well formed.
        soundingChannel = static_cast<uint8_t>(std::clamp(midiChannel.getValue(), 1, 16) - 1);
        soundingNote = static_cast<uint8_t>(std::clamp(noteNumber.getValue(), 0, 127));
        message[0] = kNoteOn | soundingChannel;
    } else {
        message[0] = kNoteOff | soundingChannel;
    }
    message[1] = soundingNote;
    message[2] = kVelocity;
    midiOut.send(message, sizeof message, -1); // at the events' own time
}
