#include "wavetable.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The amplitude of partial k (1 = the fundamental) of each shape's Fourier series: a saw
// falls as 1/k, a square has odd partials only, a sine is its fundamental.
double amplitude(Wavetable::Shape shape, int32_t k)
{
    switch (shape) {
    case Wavetable::Shape::Sine:
        return k == 1 ? 1.0 : 0.0;
    case Wavetable::Shape::Saw:
        return (k % 2 ? 2.0 : -2.0) / (kPi * k);
    case Wavetable::Shape::Square:
        return k % 2 ? 4.0 / (kPi * k) : 0.0;
    }
    return 0.0;
}

// Frequency in Hz of a MIDI note, equal temperament, A4 (note 69) at 440 Hz.
double noteHz(int32_t note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

} // namespace

void Wavetable::build(Shape shape, float sampleRate)
{
    samples.assign(static_cast<size_t>(kOctaves) * (kSize + 1), 0.0f);
    // The sum of the partials so far, in double precision. Higher octaves hold fewer
    // partials, so the tables are filled from the top octave down, each adding its new
    // partials to the sum the octave above left.
    std::vector<double> sum(kSize, 0.0);
    int32_t done = 0;
    for (int32_t octave = kOctaves - 1; octave >= 0; --octave) {
        const double highest = noteHz(octave * 12 + 11);
        int32_t wanted = static_cast<int32_t>(0.5 * sampleRate / highest);
        wanted = std::clamp(wanted, 1, kMaxPartials);
        for (int32_t k = done + 1; k <= wanted; ++k) {
            const double a = amplitude(shape, k);
            if (a == 0.0)
                continue;
            // The partial's samples by rotating a phasor: two multiplications a sample
            // instead of a sine each.
            const double step = 2.0 * kPi * k / kSize;
            const double c = std::cos(step), s = std::sin(step);
            double re = 1.0, im = 0.0;
            for (int32_t i = 0; i < kSize; ++i) {
                sum[static_cast<size_t>(i)] += a * im;
                const double nextRe = re * c - im * s;
                im = re * s + im * c;
                re = nextRe;
            }
        }
        done = std::max(done, wanted);
        partialCount[octave] = done;
        float* table = &samples[static_cast<size_t>(octave) * (kSize + 1)];
        for (int32_t i = 0; i < kSize; ++i)
            table[i] = static_cast<float>(sum[static_cast<size_t>(i)]);
        table[kSize] = table[0];
    }
}

const float* Wavetable::forNote(int32_t note) const
{
    const int32_t octave = std::clamp(note / 12, 0, kOctaves - 1);
    return &samples[static_cast<size_t>(octave) * (kSize + 1)];
}
