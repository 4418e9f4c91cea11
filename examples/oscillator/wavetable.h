#pragma once
// Wavetable: one cycle of a waveform, stored once per octave of MIDI notes with only the
// partials that the octave's highest note can play below half the sample rate. Reading the
// table of a note's octave therefore gives a band-limited waveform: no partial folds back
// (aliases) into the audible range. Built in open (it allocates); read in process.

#include <cstdint>
#include <vector>

class Wavetable {
public:
    enum class Shape : int32_t { Sine = 0, Saw = 1, Square = 2 };

    static constexpr int32_t kSize = 2048;      // samples per cycle
    static constexpr int32_t kIndexBits = 11;    // log2(kSize)
    static constexpr int32_t kOctaves = 11;      // notes 0-131, twelve to a table
    // At most this many partials in a table: linear interpolation between table samples
    // stays clean (its images at least 80 dB down) while partials are this sparse.
    static constexpr int32_t kMaxPartials = kSize / 8;

    // Fills the tables for `shape` at `sampleRate`. Allocates: call it from open.
    void build(Shape shape, float sampleRate);

    // The table (kSize + 1 samples, the last repeating the first) for a MIDI note.
    const float* forNote(int32_t note) const;

    // How many partials the table of `octave` holds (for tests and the curious).
    int32_t partials(int32_t octave) const { return partialCount[octave]; }

private:
    std::vector<float> samples;       // kOctaves tables of kSize + 1 samples
    int32_t partialCount[kOctaves] = {};
};
