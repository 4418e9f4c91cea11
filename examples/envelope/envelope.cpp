// Envelope: an attack-decay-sustain-release envelope applied to its audio input, gated by MIDI
// notes (any held note opens the gate) or by a bool pin. The stages are straight lines, timed
// in milliseconds: from silence the attack reaches full level exactly `attackMs` after the
// gate opens, the decay reaches the sustain level `decayMs` later, and the release falls from
// wherever it starts to silence in `releaseMs`. A MIDI note's velocity scales the whole shape
// (127 is full level; the bool gate is full level too), and all-notes-off (controller 123) ends
// every held note. A new `sustain` moves the held level in a straight line over 10 ms from the
// very sample of the change, and re-aims a decay that is under way, so it never steps. What it
// teaches:
// - two ways to the same gate: MIDI messages (onMidi) and a control value (onPinsChanged);
// - per-sample state that survives across spans and blocks;
// - streaming decided by the module: the output changes while a stage moves or the input
//   streams; once the release ends (or the sustain holds a settled input) the output is
//   declared settled from that very sample, and the host may let the processor sleep.
//
// Threads: the host calls setHost and open on one thread, then process on its processing
// thread; onMidi, onPinsChanged and the render run inside process and allocate nothing.

#include <algorithm>
#include <bitset>
#include <cmath>

#include "mp_sdk_audio.h"

class Envelope : public pmi::MpBase2 {
public:
    Envelope()
    {
        initializePin(audioIn);   // pin 0
        initializePin(midiIn);    // pin 1
        initializePin(gate);      // pin 2
        initializePin(attackMs);  // pin 3
        initializePin(decayMs);   // pin 4
        initializePin(sustain);   // pin 5
        initializePin(releaseMs); // pin 6
        initializePin(audioOut);  // pin 7
    }

    int32_t open() override
    {
        MpBase2::open();
        samplesPerMs = getSampleRate() / 1000.0f;
        glideSamples = std::max(1, static_cast<int32_t>(10.0f * samplesPerMs));
        selectRender(&Envelope::render);
        return pmi::MP_OK;
    }

    // Note on and off on any channel, and all-notes-off; the gate is open while any note is
    // held. The note that opens the gate sets the peak by its velocity.
    void onMidi(int32_t, const uint8_t* bytes, int32_t size) override
    {
        if (size < 3)
            return;
        const uint8_t status = bytes[0] & 0xF0;
        if (status == 0x90 && bytes[2] > 0) {
            if (heldNotes.none())
                velocityPeak = static_cast<float>(bytes[2] & 0x7F) / 127.0f;
            heldNotes.set(bytes[1] & 0x7F);
        } else if (status == 0x80 || status == 0x90) {
            heldNotes.reset(bytes[1] & 0x7F);
        } else if (status == 0xB0 && bytes[1] == 123) {
            heldNotes.reset();
        }
        updateGate();
    }

    void onPinsChanged() override
    {
        if (sustain.isUpdated())
            followSustain();
        updateGate();
    }

private:
    enum class Stage { Idle, Attack, Decay, Sustain, SustainGlide, Release };

    // A stage's length in samples for a time in milliseconds: at least one sample, and at most
    // a billion (over five hours at the highest rates), so the count always fits.
    int32_t samplesFor(const pmi::FloatInPin& ms) const
    {
        const double samples = std::clamp(static_cast<double>(ms.getValue()) * samplesPerMs, 1.0, 1e9);
        return static_cast<int32_t>(std::llround(samples));
    }

    // Starts a straight line from the current level to `target` over `samples` samples.
    void startStage(Stage next, float target, int32_t samples)
    {
        stage = next;
        stageTarget = target;
        stageLeft = samples;
        stageStep = (target - envelopeLevel) / static_cast<float>(samples);
    }

    // The sustain level for the note now sounding.
    float sustainLevel() const { return std::clamp(sustain.getValue(), 0.0f, 1.0f) * peak; }

    // A new sustain: a decay under way heads for it in the time it has left; a held sustain
    // glides to it in 10 ms, from this sample.
    void followSustain()
    {
        if (stage == Stage::Decay)
            startStage(Stage::Decay, sustainLevel(), stageLeft);
        else if ((stage == Stage::Sustain || stage == Stage::SustainGlide) && envelopeLevel != sustainLevel())
            startStage(Stage::SustainGlide, sustainLevel(), glideSamples);
    }

    void updateGate()
    {
        const bool open = heldNotes.any() || gate.getValue();
        if (open && !gateOpen) {
            // From silence the attack lasts attackMs; from part-way (up or, for a softer note,
            // down), the same slope.
            peak = heldNotes.any() ? velocityPeak : 1.0f;
            const int32_t full = samplesFor(attackMs);
            const float rise = std::fabs(peak - envelopeLevel) / std::max(peak, 1e-6f);
            startStage(Stage::Attack, peak, std::max(1, static_cast<int32_t>(std::lround(rise * full))));
        } else if (!open && gateOpen && stage != Stage::Idle) {
            startStage(Stage::Release, 0.0f, samplesFor(releaseMs));
        }
        gateOpen = open;
        updateStreaming(blockOffset);
    }

    // The output changes while a stage moves, or while the input streams and the envelope is
    // not at zero; otherwise it holds one value.
    void updateStreaming(int32_t offset)
    {
        const bool moving = stage == Stage::Attack || stage == Stage::Decay || stage == Stage::Release ||
                            stage == Stage::SustainGlide;
        const bool streaming = moving || (audioIn.isStreaming() && stage != Stage::Idle);
        if (streaming != audioOut.isStreaming())
            audioOut.setOutputStreaming(streaming, offset);
    }

    // One span: the level moves one step along its stage, then the output sample is the
    // input times the level (so the gate's own sample is already on the way up). A stage that
    // ends inside the span starts the next one at once.
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        int32_t settledAt = -1; // where the envelope came to rest in this span, if it did
        for (int32_t i = 0; i < sampleFrames; ++i) {
            if (stage != Stage::Idle && stage != Stage::Sustain) {
                envelopeLevel += stageStep;
                if (--stageLeft == 0) {
                    envelopeLevel = stageTarget; // exactly, whatever the rounding on the way
                    if (stage == Stage::Attack) {
                        startStage(Stage::Decay, sustainLevel(), samplesFor(decayMs));
                    } else {
                        stage = stage == Stage::Release ? Stage::Idle : Stage::Sustain;
                        settledAt = blockOffset + i; // the first sample at rest
                    }
                }
            }
            out[i] = in[i] * envelopeLevel;
        }
        if (settledAt >= 0)
            updateStreaming(settledAt);
    }

    pmi::AudioInPin audioIn;
    pmi::MidiInPin midiIn;
    pmi::BoolInPin gate;
    pmi::FloatInPin attackMs;
    pmi::FloatInPin decayMs;
    pmi::FloatInPin sustain; // level, 0 to 1
    pmi::FloatInPin releaseMs;
    pmi::AudioOutPin audioOut;

    float samplesPerMs = 44.1f;
    std::bitset<128> heldNotes;
    bool gateOpen = false;
    Stage stage = Stage::Idle;
    float envelopeLevel = 0.0f;
    float peak = 1.0f;         // the attack's target: the opening note's velocity, or full
    float velocityPeak = 1.0f; // the velocity of the note that opened the gate
    int32_t glideSamples = 480; // a sustain change's glide: 10 ms, set in open
    float stageTarget = 0.0f;
    float stageStep = 0.0f;
    int32_t stageLeft = 0;
};

namespace {
pmi::RegisterPlugin<Envelope, pmi::IMpPlugin2> registerEnvelope(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Envelope"));
}
