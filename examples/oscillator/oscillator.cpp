// Oscillator: plays the MIDI note it is given, at its equal-tempered pitch at any sample rate,
// as a sine or a band-limited saw or square, at a set level; silent (and asleep) while no note
// sounds. The newest held note sounds; releasing it falls back to the one held before. What a
// listener hears decides three things:
// - a note that starts from silence starts its cycle at phase 0, where the sine and the saw
//   cross zero going up (the square has its band-limited edge there), so the first sample does
//   not jump; a note that follows a sounding one carries on from the phase it is at, since a
//   reset there would be a jump;
// - when the last note ends, the oscillator keeps playing it for `holdMs` (1 s by default, longer
//   than the envelope's releases), so that an envelope after it releases the note rather than
//   having it cut off; then it fades out over 5 ms, never stopping on a step;
// - a new `level` glides there over 10 ms. Velocity is the envelope's to apply (the Voice
//   example does both in one module).
// What it teaches:
// - receiving MIDI: a MidiInPin hands each message's bytes to onMidi;
// - the sample rate: read in open with getSampleRate, it turns a pitch into a phase step and
//   sizes the wavetables (which are built there, since open may allocate and process may not);
// - sleep with no inputs at all: the output streams while a note sounds and is declared settled
//   (at 0) when the sound has faded, so the host lets the oscillator sleep until the next message.
//
// Threads: the host calls setHost and open on one thread, then process on its processing
// thread; onMidi, onPinsChanged and the render run inside process and allocate nothing.

#include <algorithm>
#include <cmath>

#include "mp_sdk_audio.h"
#include "wavetable.h"

class Oscillator : public pmi::MpBase2 {
public:
    Oscillator()
    {
        initializePin(midiIn);   // pin 0
        initializePin(waveform); // pin 1: 0 sine, 1 saw, 2 square
        initializePin(level);    // pin 2
        initializePin(holdMs);   // pin 3
        initializePin(audioOut); // pin 4
    }

    // The sample rate is known from here on; the tables are built for it.
    int32_t open() override
    {
        MpBase2::open();
        sampleRate = getSampleRate();
        tables[0].build(Wavetable::Shape::Sine, sampleRate);
        tables[1].build(Wavetable::Shape::Saw, sampleRate);
        tables[2].build(Wavetable::Shape::Square, sampleRate);
        glideSamples = std::max(1, static_cast<int32_t>(0.010f * sampleRate));
        fadeSamples = std::max(1, static_cast<int32_t>(0.005f * sampleRate));
        selectRender(&Oscillator::render);
        return pmi::MP_OK;
    }

    // Note on (status 0x9n with a velocity), note off (0x8n, or 0x9n with velocity 0) and
    // all-notes-off (controller 123), on any channel. `bytes` are valid during this call only.
    void onMidi(int32_t, const uint8_t* bytes, int32_t size) override
    {
        if (size < 3)
            return;
        const uint8_t status = bytes[0] & 0xF0;
        const uint8_t note = bytes[1] & 0x7F;
        const bool wasHeld = heldCount > 0;
        if (status == 0x90 && bytes[2] > 0)
            noteOn(note);
        else if (status == 0x80 || status == 0x90)
            noteOff(note);
        else if (status == 0xB0 && bytes[1] == 123)
            heldCount = 0;
        if (heldCount > 0 && (silent || !wasHeld)) {
            if (silent) {
                // From silence: the cycle starts at its zero crossing, at full level at once.
                phase = 0;
                amp = level.getValue();
                rampLeft = 0;
                silent = false;
            } else {
                rampTo(level.getValue(), glideSamples); // back from a hold or a fade
            }
        } else if (wasHeld && heldCount == 0) {
            // The last note ended: hold it a while, then fade.
            holdLeft = static_cast<int32_t>(std::lround(std::max(0.0f, holdMs.getValue()) * 0.001f * sampleRate));
            if (holdLeft == 0)
                rampTo(0.0f, fadeSamples);
        }
        sound();
    }

    void onPinsChanged() override
    {
        if (level.isUpdated() && !silent && (heldCount > 0 || holdLeft > 0))
            rampTo(level.getValue(), glideSamples);
        sound();
    }

private:
    static constexpr int32_t kMaxHeld = 16;

    void noteOn(uint8_t note)
    {
        noteOff(note); // a repeated note moves to the top
        if (heldCount == kMaxHeld) // full: the oldest gives way
            std::copy(held + 1, held + kMaxHeld, held), --heldCount;
        held[heldCount++] = note;
    }

    void noteOff(uint8_t note)
    {
        uint8_t* end = std::remove(held, held + heldCount, note);
        heldCount = static_cast<int32_t>(end - held);
    }

    // A straight line from the level now to `target` over `samples` samples.
    void rampTo(float target, int32_t samples)
    {
        rampTarget = target;
        rampLeft = samples;
        rampStep = (target - amp) / static_cast<float>(samples);
    }

    // Sets the pitch and table for the newest held note, and tells the host whether the output
    // now changes from sample to sample.
    void sound()
    {
        if (heldCount > 0) {
            const int32_t note = held[heldCount - 1];
            playingNote = note;
            const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            // The phase is a 32-bit fraction of a cycle that wraps by itself: 2^32 is a cycle.
            phaseStep = static_cast<uint32_t>(std::llround(hz / sampleRate * 4294967296.0));
        }
        if (!silent)
            table = tables[std::clamp(waveform.getValue(), 0, 2)].forNote(playingNote);
        // Settling refreshes the host's sleep countdown; from silence the processor sleeps.
        if (!silent != audioOut.isStreaming())
            audioOut.setOutputStreaming(!silent);
    }

    // `frames` samples of the table read at the phase with linear interpolation, times a level
    // that moves by `step` a sample (0 while it holds).
    float play(float* out, int32_t frames, float gain, float step)
    {
        constexpr int32_t fractionBits = 32 - Wavetable::kIndexBits;
        constexpr float toFraction = 1.0f / static_cast<float>(1u << fractionBits);
        // Everything the loop reads in locals: the compiler then keeps them in registers
        // rather than reloading them after every store to the output.
        const float* t = table;
        const uint32_t phaseIncrement = phaseStep;
        uint32_t p = phase;
        for (int32_t i = 0; i < frames; ++i) {
            const uint32_t index = p >> fractionBits;
            const float fraction = static_cast<float>(p & ((1u << fractionBits) - 1)) * toFraction;
            out[i] = gain * (t[index] + fraction * (t[index + 1] - t[index]));
            gain += step;
            p += phaseIncrement;
        }
        phase = p;
        return gain;
    }

    // One span, in pieces between the moments the sound changes: a glide or fade ending, a
    // hold running out. Once a fade ends with no note held the output is 0 and settled from
    // that sample.
    void render(int32_t sampleFrames)
    {
        float* out = audioOut.getBuffer() + blockOffset;
        int32_t i = 0;
        while (i < sampleFrames && !silent) {
            const bool holding = heldCount == 0 && holdLeft > 0;
            int32_t n = sampleFrames - i;
            if (holding)
                n = std::min(n, holdLeft);
            if (rampLeft > 0)
                n = std::min(n, rampLeft);
            const float end = play(out + i, n, amp, rampLeft > 0 ? rampStep : 0.0f);
            i += n;
            if (rampLeft > 0) {
                rampLeft -= n;
                amp = rampLeft == 0 ? rampTarget : end;
            }
            if (holding && (holdLeft -= n) == 0)
                rampTo(0.0f, fadeSamples);
            if (heldCount == 0 && holdLeft == 0 && rampLeft == 0 && amp == 0.0f) {
                silent = true;
                audioOut.setOutputStreaming(false, blockOffset + i);
            }
        }
        std::fill(out + i, out + sampleFrames, 0.0f);
    }

    pmi::MidiInPin midiIn;
    pmi::IntInPin waveform;
    pmi::FloatInPin level;
    pmi::FloatInPin holdMs;
    pmi::AudioOutPin audioOut;

    Wavetable tables[3];          // sine, saw, square
    float sampleRate = 44100.0f;
    const float* table = nullptr; // the table of the sounding note
    int32_t playingNote = 69;
    int32_t holdLeft = 0;         // samples the last note still sounds after it ended
    int32_t glideSamples = 480;   // 10 ms, set in open
    int32_t fadeSamples = 240;    // 5 ms, set in open
    bool silent = true;           // no sound: the output is 0 and settled
    float amp = 0.0f;             // the level now
    float rampTarget = 0.0f;
    float rampStep = 0.0f;
    int32_t rampLeft = 0;         // samples left in a glide or fade
    uint32_t phase = 0;
    uint32_t phaseStep = 0;
    uint8_t held[kMaxHeld] = {};  // held notes, oldest first
    int32_t heldCount = 0;
};

namespace {
pmi::RegisterPlugin<Oscillator, pmi::IMpPlugin2> registerOscillator(pmi::MP_KIND_PROCESSOR,
                                                                     MP_TEXT("Example Oscillator"));
}
