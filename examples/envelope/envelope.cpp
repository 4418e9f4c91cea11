// Envelope: an attack-decay-sustain-release envelope applied to its audio input, gated by MIDI
// notes (any held note opens the gate) or by a bool pin. The stages are straight lines, timed
// in milliseconds: from silence the attack reaches full level exactly `attackMs` after the
// gate opens, the decay reaches the sustain level `decayMs` later, and the release falls from
// wherever it starts to silence in `releaseMs`. What it teaches:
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
        selectRender(&Envelope::render);
        return pmi::MP_OK;
    }

    // Note on and off on any channel; the gate is open while any note is held.
    void onMidi(int32_t, const uint8_t* bytes, int32_t size) override
    {
        if (size < 3)
            return;
        const uint8_t status = bytes[0] & 0xF0;
        if (status == 0x90 && bytes[2] > 0)
            heldNotes.set(bytes[1] & 0x7F);
        else if (status == 0x80 || status == 0x90)
            heldNotes.reset(bytes[1] & 0x7F);
        updateGate();
    }

    void onPinsChanged() override { updateGate(); }

private:
    enum class Stage { Idle, Attack, Decay, Sustain, Release };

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

    void updateGate()
    {
        const bool open = heldNotes.any() || gate.getValue();
        if (open && !gateOpen) {
            // From silence the attack lasts attackMs; from part-way up, the same slope.
            const int32_t full = samplesFor(attackMs);
            startStage(Stage::Attack, 1.0f,
                       std::max(1, static_cast<int32_t>(std::lround((1.0f - envelopeLevel) * full))));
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
        const bool moving = stage == Stage::Attack || stage == Stage::Decay || stage == Stage::Release;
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
                        startStage(Stage::Decay, std::clamp(sustain.getValue(), 0.0f, 1.0f), samplesFor(decayMs));
                    } else {
                        stage = stage == Stage::Decay ? Stage::Sustain : Stage::Idle;
                        settledAt = blockOffset + i; // the first sample at rest
                    }
                }
            }
            out[i] = in[i] * envelopeLevel;
        }
        // The sustain follows its pin: a change is a step, applied from the next span.
        if (stage == Stage::Sustain)
            envelopeLevel = std::clamp(sustain.getValue(), 0.0f, 1.0f);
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
    float stageTarget = 0.0f;
    float stageStep = 0.0f;
    int32_t stageLeft = 0;
};

namespace {
pmi::RegisterPlugin<Envelope, pmi::IMpPlugin2> registerEnvelope(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Envelope"));
}
