// Voice: one module from a MIDI note to sound. A note-on starts a band-limited oscillator at the
// note's pitch through an attack-decay-sustain-release envelope whose peak is the note's
// velocity; its note-off (or all-notes-off, controller 123) starts the release. What it teaches:
// - a whole instrument in one processor: the oscillator and the envelope of the two examples
//   before it, kept together in one small class (synth_voice.h) that the Synth then plays eight
//   times over;
// - what a musician hears at the edges of a note: it starts at a zero crossing, a new note while
//   one sounds carries on from the level it finds (legato, no click), and the sound lasts until
//   the release has ended it;
// - a settled output: from the sample after the release ends the output is 0 and settled, and
//   the host lets the voice sleep until the next note.
//
// Threads: the host calls setHost and open on one thread, then process on its processing
// thread; onMidi, onPinsChanged and the render run inside process and allocate nothing.

#include <algorithm>
#include <cmath>

#include "mp_sdk_audio.h"
#include "synth_voice.h"

class Voice : public pmi::MpBase2 {
public:
    Voice()
    {
        initializePin(midiIn);    // pin 0
        initializePin(waveform);  // pin 1: 0 sine, 1 saw, 2 square
        initializePin(attackMs);  // pin 2
        initializePin(decayMs);   // pin 3
        initializePin(sustain);   // pin 4: a fraction of the note's peak
        initializePin(releaseMs); // pin 5
        initializePin(audioOut);  // pin 6
    }

    // The tables depend on the sample rate, so they are built here, never in process.
    int32_t open() override
    {
        MpBase2::open();
        const float rate = getSampleRate();
        tables[0].build(Wavetable::Shape::Sine, rate);
        tables[1].build(Wavetable::Shape::Saw, rate);
        tables[2].build(Wavetable::Shape::Square, rate);
        settings.sampleRate = rate;
        settings.sustainGlide = 1.0f / (0.010f * rate); // a new sustain glides at most 10 ms
        selectRender(&Voice::render);
        return pmi::MP_OK;
    }

    // Note-on, note-off and all-notes-off, on any channel; the framework calls this on the
    // message's own sample, so the note starts exactly there.
    void onMidi(int32_t, const uint8_t* bytes, int32_t size) override
    {
        if (size < 3)
            return;
        const uint8_t status = bytes[0] & 0xF0;
        const int32_t note = bytes[1] & 0x7F;
        if (status == 0x90 && bytes[2] > 0)
            voice.start(note, bytes[2] & 0x7F, settings); // a note-on of velocity 0 is a note-off
        else if ((status == 0x80 || status == 0x90) && note == voice.note())
            voice.release(settings);
        else if (status == 0xB0 && bytes[1] == 123)
            voice.release(settings);
        updateStreaming();
    }

    void onPinsChanged() override
    {
        const auto samples = [&](const pmi::FloatInPin& ms) {
            const float n = std::round(ms.getValue() * settings.sampleRate / 1000.0f);
            return static_cast<int32_t>(std::clamp(n, 1.0f, 1.0e9f)); // at least one sample
        };
        settings.table = &tables[std::clamp(waveform.getValue(), 0, 2)];
        settings.attackSamples = samples(attackMs);
        settings.decaySamples = samples(decayMs);
        settings.releaseSamples = samples(releaseMs);
        settings.sustain = std::clamp(sustain.getValue(), 0.0f, 1.0f);
        updateStreaming(); // at the start: silent and settled until the first note
    }

private:
    void updateStreaming()
    {
        if (voice.active() != audioOut.isStreaming())
            audioOut.setOutputStreaming(voice.active(), blockOffset);
    }

    // One span: silence while idle; the voice while it sounds. When its release ends in the
    // span, the output is declared settled (at 0) from the sample after its last.
    void render(int32_t sampleFrames)
    {
        float* out = audioOut.getBuffer() + blockOffset;
        std::fill(out, out + sampleFrames, 0.0f);
        if (!voice.active())
            return;
        const int32_t sounded = voice.addTo(out, sampleFrames, settings);
        if (!voice.active())
            audioOut.setOutputStreaming(false, blockOffset + std::min(sounded, sampleFrames - 1));
    }

    pmi::MidiInPin midiIn;
    pmi::IntInPin waveform;
    pmi::FloatInPin attackMs;
    pmi::FloatInPin decayMs;
    pmi::FloatInPin sustain;
    pmi::FloatInPin releaseMs;
    pmi::AudioOutPin audioOut;

    Wavetable tables[3]; // sine, saw, square
    VoiceSettings settings;
    SynthVoice voice;
};

namespace {
pmi::RegisterPlugin<Voice, pmi::IMpPlugin2> registerVoice(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Voice"));
}
