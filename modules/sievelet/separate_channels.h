#pragma once
// The Sievelet processor: routes its audio input to one of four outputs, chosen by the MIDI
// channel of the last channel-voice message on its MIDI input (channels 1-4; any other channel
// silences all four outputs).
//
// Threads: the host creates the processor and calls setHost, open and attachBuffer from one
// thread before processing starts, then process from its processing thread, one call at a time.
// Everything below runs inside those calls; nothing is shared between processors.

#include <cstdint>

#include "midi_to_ump.h"
#include "mp_sdk_audio.h"

class SeparateChannels : public pmi::MpBase2 {
public:
    SeparateChannels();

    // Opens the base; adds nothing of its own.
    int32_t open() override;

    // A message from the MIDI input (processing thread, inside process). `bytes` belong to the
    // host's event and are valid during the call only; they go straight to the converter.
    void onMidi(int32_t pinIndex, const uint8_t* bytes, int32_t size) override;

    // Makes routeAudio the render function (processing thread, inside process).
    void onPinsChanged() override;

    // The converter's receiver: a channel-voice packet of MIDI 2.0 (message type 4, 8 bytes)
    // selects its channel; any other packet changes nothing. The timestamp is not used.
    void onPacket(pmi::midi::message_view packet, int32_t timestamp) noexcept;

    // Render function: copies `sampleFrames` input samples from blockOffset on to the output
    // of the selected channel and writes 0.0 to the other three (0.0 to all four for channels
    // 5-16). One pass, no calls; allocates nothing, locks nothing, throws nothing.
    void routeAudio(int32_t sampleFrames);

private:
    pmi::MidiInPin midiIn;       // pin 0
    pmi::AudioInPin audioIn;     // pin 1
    pmi::AudioOutPin audioOut1;  // pin 2: MIDI channel 1
    pmi::AudioOutPin audioOut2;  // pin 3: MIDI channel 2
    pmi::AudioOutPin audioOut3;  // pin 4: MIDI channel 3
    pmi::AudioOutPin audioOut4;  // pin 5: MIDI channel 4
    pmi::midi::MidiToUmpConverter converter;
    int32_t selectedChannel = 0; // channel nibble (0-15) of the last channel-voice packet
};
