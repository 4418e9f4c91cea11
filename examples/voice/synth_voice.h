#pragma once
// One synthesizer voice: a band-limited oscillator through an attack-decay-sustain-release
// envelope whose peak is the note's velocity. Everything a note needs, with no pins of its own:
// the Voice example plays one, the Synth example eight. Stage times are exact to the sample, as
// in the Envelope example; a note that starts from silence starts its cycle at phase 0 (a zero
// crossing of the sine and the saw), and one that takes over a sounding voice carries on from the
// phase and the level it finds, so neither starts with a step.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "../oscillator/wavetable.h"

// What every voice of a module shares, set from its pins.
struct VoiceSettings {
    const Wavetable* table = nullptr; // the waveform's tables
    float sampleRate = 44100.0f;
    int32_t attackSamples = 1, decaySamples = 1, releaseSamples = 1;
    float sustain = 1.0f;             // a fraction of the peak
    float sustainGlide = 0.0001f;     // how far the held level may move a sample
};

class SynthVoice {
public:
    bool active() const { return stage != Stage::Idle; }
    bool releasing() const { return stage == Stage::Release; }
    int32_t note() const { return playing; }
    float level() const { return envelope; } // what stealing compares: the quietest goes first

    // Starts `note` at `velocity` (1 to 127): from silence at phase 0, otherwise from the phase
    // and level the voice has; the attack reaches the peak in the attack time from silence, at
    // the same slope from part-way.
    void start(int32_t note, int32_t velocity, const VoiceSettings& s)
    {
        if (!active())
            phase = 0;
        playing = note;
        const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        phaseStep = static_cast<uint32_t>(std::llround(hz / s.sampleRate * 4294967296.0));
        peak = static_cast<float>(std::clamp(velocity, 1, 127)) / 127.0f;
        const float part = std::fabs(peak - envelope) / peak;
        begin(Stage::Attack, peak, std::max(1, static_cast<int32_t>(std::lround(part * s.attackSamples))));
    }

    // The release: from the level now to silence in the release time.
    void release(const VoiceSettings& s)
    {
        if (active() && stage != Stage::Release)
            begin(Stage::Release, 0.0f, s.releaseSamples);
    }

    // Adds `frames` samples of the voice to `out`. Returns how many samples it sounded for: less
    // than `frames` when the release ended in them (the voice is idle from there).
    int32_t addTo(float* out, int32_t frames, const VoiceSettings& s)
    {
        constexpr int32_t fractionBits = 32 - Wavetable::kIndexBits;
        constexpr float toFraction = 1.0f / static_cast<float>(1u << fractionBits);
        const float* t = s.table->forNote(playing);
        const float held = s.sustain * peak;
        uint32_t p = phase;
        float e = envelope;
        int32_t i = 0;
        for (; i < frames && stage != Stage::Idle; ++i) {
            if (stage == Stage::Sustain) {
                e += std::clamp(held - e, -s.sustainGlide, s.sustainGlide); // a new sustain glides
            } else {
                e += step;
                if (--left == 0) {
                    e = target; // exactly, whatever the rounding on the way
                    envelope = e;
                    if (stage == Stage::Attack)
                        begin(Stage::Decay, held, s.decaySamples);
                    else if (stage == Stage::Decay)
                        stage = Stage::Sustain;
                    else
                        stage = Stage::Idle;
                }
            }
            const uint32_t index = p >> fractionBits;
            const float fraction = static_cast<float>(p & ((1u << fractionBits) - 1)) * toFraction;
            out[i] += e * (t[index] + fraction * (t[index + 1] - t[index]));
            p += phaseStep;
        }
        phase = p;
        envelope = e;
        return i;
    }

private:
    enum class Stage { Idle, Attack, Decay, Sustain, Release };

    void begin(Stage next, float to, int32_t samples)
    {
        stage = next;
        target = to;
        left = samples;
        step = (to - envelope) / static_cast<float>(samples);
    }

    Stage stage = Stage::Idle;
    int32_t playing = 69;
    uint32_t phase = 0, phaseStep = 0;
    float envelope = 0.0f, peak = 1.0f, target = 0.0f, step = 0.0f;
    int32_t left = 0;
};
