#pragma once

// Test signals for inputs: sine, noise, dc and impulse, the same samples on every platform.

#include <cstdint>
#include <string_view>

namespace pmhost::io {

struct TestSignal {
    enum class Kind { sine, noise, dc, impulse } kind = Kind::sine;
    double frequency = 440; // sine, in Hz
    double amplitude = 1;   // sine, noise, impulse
    double value = 0;       // dc
    int64_t at = 0;         // impulse: the sample index of the single non-zero sample
    uint64_t seed = 1;      // noise
};

// "sine:HZ[:AMP]", "noise[:AMP[:SEED]]", "dc:V", "impulse[:SAMPLE[:AMP]]".
// Throws HostError saying what is wrong with the text.
TestSignal parseTestSignal(std::string_view text);

// Produces a signal block after block. fill() continues where the last call ended and
// allocates nothing.
class SignalGenerator {
public:
    SignalGenerator(TestSignal signal, int32_t sampleRate);
    void fill(float* out, int32_t frames);

private:
    TestSignal signal_;
    int32_t sampleRate_;
    int64_t position_ = 0;
    uint64_t state_ = 0;
};

} // namespace pmhost::io
