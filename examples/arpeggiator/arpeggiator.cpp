// Arpeggiator: while keys are held it plays them one at a time, lowest to highest and round
// again, one note each step, `stepsPerBeat` steps a beat at `tempo` beats a minute; each note
// lasts `gate` of a step. What it teaches:
// - a module that sends MIDI: messages leave through a MidiOutPin, each at the sample offset it
//   names, so a note lands on its exact sample whatever the block size;
// - time kept in samples without drift: step k falls on the sample nearest k step lengths after
//   the first key, computed from k each time rather than by adding rounded lengths;
// - a processor with no audio that must not sleep while it keeps time: it asks never to sleep
//   while a note is due, and lets the host put it to sleep once the last note has ended.
//
// Threads: the host calls setHost and open on one thread, then process on its processing
// thread; onMidi, onPinsChanged and the render run inside process and allocate nothing.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mp_sdk_audio.h"

class Arpeggiator : public pmi::MpBase2 {
public:
    Arpeggiator()
    {
        initializePin(midiIn);       // pin 0
        initializePin(tempo);        // pin 1: beats a minute
        initializePin(stepsPerBeat); // pin 2: 4 plays sixteenth notes
        initializePin(gate);         // pin 3: how much of a step a note lasts
        initializePin(midiOut);      // pin 4
    }

    int32_t open() override
    {
        MpBase2::open();
        selectRender(&Arpeggiator::render);
        return pmi::MP_OK;
    }

    // Keys held and let go, and all-notes-off (controller 123), on any channel.
    void onMidi(int32_t, const uint8_t* bytes, int32_t size) override
    {
        if (size < 3)
            return;
        const uint8_t status = bytes[0] & 0xF0;
        const uint8_t note = bytes[1] & 0x7F;
        if (status == 0x90 && bytes[2] > 0) {
            if (heldCount == 0) { // the first key starts the clock on its own sample
                origin = now;
                step = 0;
                position = 0;
            }
            hold(note, bytes[2], bytes[0] & 0x0F);
        } else if (status == 0x80 || status == 0x90) {
            letGo(note);
        } else if (status == 0xB0 && bytes[1] == 123) {
            heldCount = 0;
            if (sounding)
                noteOffAt = now; // ends on this very sample
        }
        setSleepMode(!(heldCount > 0 || sounding)); // false: keep time, never sleep
    }

    // A new tempo or step count takes effect from the last step: the next falls one new step
    // length after it (or at once, if that has already passed).
    void onPinsChanged() override
    {
        const double beats = std::clamp(tempo.getValue(), 20.0f, 400.0f) / 60.0;
        const double length = getSampleRate() / (beats * std::clamp(stepsPerBeat.getValue(), 1, 16));
        if (length != stepLength && step > 0) {
            origin = stepAt(step - 1);
            step = 1;
        }
        stepLength = length;
    }

private:
    // Step k of the clock: the sample nearest k step lengths after its origin.
    int64_t stepAt(int64_t k) const { return origin + std::llround(static_cast<double>(k) * stepLength); }

    // One span: every note-off and step due in it, each sent at its own sample, in time order
    // (a note-off due on the sample of a step goes first).
    void render(int32_t sampleFrames)
    {
        const int64_t end = now + sampleFrames;
        for (;;) {
            const int64_t next = heldCount > 0 ? std::max(stepAt(step), now) : end;
            const int64_t off = sounding ? std::max(noteOffAt, now) : end;
            if (off < end && off <= next) {
                send(0x80, soundingNote, 0, off - now);
                sounding = false;
            } else if (next < end) {
                if (sounding) // a gate of a whole step: the note ends as the next begins
                    send(0x80, soundingNote, 0, next - now);
                const Key& key = held[position++ % heldCount];
                send(0x90, key.note, key.velocity, next - now, key.channel);
                sounding = true;
                soundingNote = key.note;
                soundingChannel = key.channel;
                const double g = std::clamp(gate.getValue(), 0.05f, 1.0f) * stepLength;
                noteOffAt = next + std::max<int64_t>(1, std::llround(g));
                ++step;
            } else {
                break;
            }
        }
        now = end;
        if (heldCount == 0 && !sounding)
            setSleepMode(true); // nothing more to send: the host may put the module to sleep
    }

    void send(uint8_t status, uint8_t note, uint8_t velocity, int64_t at, int32_t channel = -1)
    {
        const uint8_t message[3] = {static_cast<uint8_t>(status | (channel < 0 ? soundingChannel : channel)), note,
                                    velocity};
        midiOut.send(message, 3, blockOffset + static_cast<int32_t>(at));
    }

    // The held keys, kept in pitch order.
    struct Key {
        uint8_t note, velocity, channel;
    };
    void hold(uint8_t note, uint8_t velocity, uint8_t channel)
    {
        letGo(note);
        if (heldCount == kMaxKeys)
            return;
        int32_t i = heldCount++;
        for (; i > 0 && held[i - 1].note > note; --i)
            held[i] = held[i - 1];
        held[i] = {note, velocity, channel};
    }
    void letGo(uint8_t note)
    {
        const Key* last = held + heldCount;
        const Key* found = std::find_if(held, held + heldCount, [&](const Key& k) { return k.note == note; });
        if (found == last)
            return;
        std::copy(found + 1, last, held + (found - held));
        --heldCount;
    }

    pmi::MidiInPin midiIn;
    pmi::FloatInPin tempo;
    pmi::IntInPin stepsPerBeat;
    pmi::FloatInPin gate;
    pmi::MidiOutPin midiOut;

    static constexpr int32_t kMaxKeys = 16;
    Key held[kMaxKeys] = {};
    int32_t heldCount = 0;
    uint32_t position = 0;     // how many notes the pattern has played
    int64_t now = 0;           // the sample the next span starts at
    int64_t origin = 0;        // the clock's step 0
    int64_t step = 0;          // the next step to play
    double stepLength = 6000.0;
    bool sounding = false;     // a note is on, to end at noteOffAt
    int64_t noteOffAt = 0;
    uint8_t soundingNote = 0, soundingChannel = 0;
};

namespace {
pmi::RegisterPlugin<Arpeggiator, pmi::IMpPlugin2> registerArpeggiator(pmi::MP_KIND_PROCESSOR,
                                                                     MP_TEXT("Example Arpeggiator"));
}
