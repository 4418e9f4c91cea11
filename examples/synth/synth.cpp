// Synth: an eight-voice polyphonic synthesizer. Each MIDI note gets a voice of its own (an
// oscillator and an envelope, synth_voice.h), so chords sound; the voices are summed and scaled by
// `level`. What it teaches:
// - voice allocation: a note goes to the voice already playing it, else to an idle voice, else it
//   takes the quietest voice (the one whose loss is least heard), which carries on from its own
//   phase and level into the new note's attack, so a stolen voice does not click;
// - the sustain pedal (controller 64): while it is down, released keys keep sounding, and letting
//   it up releases them; all-notes-off (controller 123) releases every voice;
// - events on exact samples: the framework splits the block at each message, so a note starts on
//   the very sample of its note-on;
// - a level that glides over 10 ms and a sustain that glides at the same rate, so no knob clicks;
// - a settled output: when the last voice has finished its release the output is 0 and settled
//   from that sample, and the host lets the synth sleep until the next note.
//
// Threads: the host calls setHost and open on one thread, then process on its processing
// thread; onMidi, onPinsChanged and the render run inside process and allocate nothing.

#include <algorithm>
#include <cmath>

#include "mp_sdk_audio.h"
#include "../voice/synth_voice.h"

class Synth : public pmi::MpBase2 {
public:
    static constexpr int32_t kVoices = 8;

    Synth()
    {
        initializePin(midiIn);    // pin 0
        initializePin(waveform);  // pin 1: 0 sine, 1 saw, 2 square
        initializePin(attackMs);  // pin 2
        initializePin(decayMs);   // pin 3
        initializePin(sustain);   // pin 4
        initializePin(releaseMs); // pin 5
        initializePin(level);     // pin 6
        initializePin(audioOut);  // pin 7
    }

    int32_t open() override
    {
        MpBase2::open();
        const float rate = getSampleRate();
        tables[0].build(Wavetable::Shape::Sine, rate);
        tables[1].build(Wavetable::Shape::Saw, rate);
        tables[2].build(Wavetable::Shape::Square, rate);
        settings.sampleRate = rate;
        glideSamples = std::max(1, static_cast<int32_t>(0.010f * rate));
        settings.sustainGlide = 1.0f / static_cast<float>(glideSamples);
        selectRender(&Synth::render);
        return pmi::MP_OK;
    }

    // Note on and off, the sustain pedal and all-notes-off, on any channel.
    void onMidi(int32_t, const uint8_t* bytes, int32_t size) override
    {
        if (size < 3)
            return;
        const uint8_t status = bytes[0] & 0xF0;
        const int32_t note = bytes[1] & 0x7F;
        if (status == 0x90 && bytes[2] > 0) {
            const int32_t v = pickVoice(note);
            voices[v].start(note, bytes[2] & 0x7F, settings);
            keyDown[v] = true;
            pedalHeld[v] = false;
        } else if (status == 0x80 || status == 0x90) {
            for (int32_t v = 0; v < kVoices; ++v) {
                if (!keyDown[v] || voices[v].note() != note)
                    continue;
                keyDown[v] = false;
                if (pedalDown)
                    pedalHeld[v] = true; // sounds on until the pedal lifts
                else
                    voices[v].release(settings);
            }
        } else if (status == 0xB0 && bytes[1] == 64) {
            pedalDown = bytes[2] >= 64;
            for (int32_t v = 0; v < kVoices && !pedalDown; ++v)
                if (pedalHeld[v])
                    pedalHeld[v] = false, voices[v].release(settings);
        } else if (status == 0xB0 && bytes[1] == 123) {
            for (int32_t v = 0; v < kVoices; ++v) {
                keyDown[v] = pedalHeld[v] = false;
                voices[v].release(settings);
            }
        }
        updateStreaming();
    }

    void onPinsChanged() override
    {
        const float samplesPerMs = settings.sampleRate / 1000.0f;
        const auto samples = [&](const pmi::FloatInPin& ms) {
            return static_cast<int32_t>(std::clamp(std::lround(ms.getValue() * samplesPerMs), 1L, 1000000000L));
        };
        settings.table = &tables[std::clamp(waveform.getValue(), 0, 2)];
        settings.attackSamples = samples(attackMs);
        settings.decaySamples = samples(decayMs);
        settings.releaseSamples = samples(releaseMs);
        settings.sustain = std::clamp(sustain.getValue(), 0.0f, 1.0f);
        if (level.isUpdated()) {
            // The first level applies at once; each later one glides from where it is.
            gainLeft = started ? glideSamples : 0;
            gainStep = (level.getValue() - gain) / static_cast<float>(glideSamples);
            if (gainLeft == 0)
                gain = level.getValue();
            started = true;
        }
        updateStreaming();
    }

private:
    // The voice for a new note: the one playing it already, an idle one, or the quietest.
    int32_t pickVoice(int32_t note) const
    {
        for (int32_t v = 0; v < kVoices; ++v)
            if (voices[v].active() && voices[v].note() == note)
                return v;
        for (int32_t v = 0; v < kVoices; ++v)
            if (!voices[v].active())
                return v;
        int32_t quietest = 0;
        for (int32_t v = 1; v < kVoices; ++v)
            if (voices[v].level() < voices[quietest].level())
                quietest = v;
        return quietest;
    }

    bool anyActive() const
    {
        return std::any_of(voices, voices + kVoices, [](const SynthVoice& v) { return v.active(); });
    }

    void updateStreaming()
    {
        const bool streaming = anyActive();
        if (streaming != audioOut.isStreaming())
            audioOut.setOutputStreaming(streaming, blockOffset);
    }

    // One span: every active voice added in, then the level. When the last voice ends in the
    // span, the output is settled (at 0) from the sample after its last.
    void render(int32_t sampleFrames)
    {
        float* out = audioOut.getBuffer() + blockOffset;
        std::fill(out, out + sampleFrames, 0.0f);
        if (!audioOut.isStreaming())
            return;
        int32_t lastSounding = 0;
        for (SynthVoice& v : voices)
            if (v.active())
                lastSounding = std::max(lastSounding, v.addTo(out, sampleFrames, settings));
        int32_t i = 0;
        for (; i < sampleFrames && gainLeft > 0; ++i) {
            gain = --gainLeft == 0 ? level.getValue() : gain + gainStep;
            out[i] *= gain;
        }
        const float g = gain;
        for (; i < sampleFrames; ++i)
            out[i] *= g;
        if (!anyActive())
            audioOut.setOutputStreaming(false, blockOffset + std::min(lastSounding, sampleFrames - 1));
    }

    pmi::MidiInPin midiIn;
    pmi::IntInPin waveform;
    pmi::FloatInPin attackMs;
    pmi::FloatInPin decayMs;
    pmi::FloatInPin sustain;
    pmi::FloatInPin releaseMs;
    pmi::FloatInPin level;
    pmi::AudioOutPin audioOut;

    Wavetable tables[3]; // sine, saw, square
    VoiceSettings settings;
    SynthVoice voices[kVoices];
    bool keyDown[kVoices] = {};   // the voice's key is down
    bool pedalHeld[kVoices] = {}; // its key is up, the pedal keeps it sounding
    bool pedalDown = false;
    int32_t glideSamples = 480;   // 10 ms, set in open
    float gain = 0.0f, gainStep = 0.0f;
    int32_t gainLeft = 0;
    bool started = false;
};

namespace {
pmi::RegisterPlugin<Synth, pmi::IMpPlugin2> registerSynth(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Synth"));
}
