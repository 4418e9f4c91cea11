#include "io/test_signal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/host_error.h"

namespace pmhost::io {

namespace {

const char* const kForms = "sine:HZ[:AMP], noise[:AMP[:SEED]], dc:V or impulse[:SAMPLE[:AMP]]";

std::vector<std::string_view> splitColons(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos)
            return parts;
        start = colon + 1;
    }
}

[[noreturn]] void fail(std::string_view text, const std::string& what)
{
    throw HostError("test signal \"" + std::string(text) + "\": " + what);
}

double number(std::string_view whole, std::string_view part, const char* what)
{
    // strtod, unlike from_chars for doubles, is in every standard library the cross build uses.
    const std::string s(part);
    char* end = nullptr;
    const double v = s.empty() ? 0 : std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v))
        fail(whole, std::string(what) + " \"" + s + "\" is not a number");
    return v;
}

template <typename Integer>
Integer whole(std::string_view text, std::string_view part, const char* what)
{
    Integer v{};
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (part.empty() || error != std::errc() || end != part.data() + part.size())
        fail(text, std::string(what) + " \"" + std::string(part) + "\" is not a whole number in range");
    return v;
}

// cos(2·pi·fraction) for a fraction of a cycle in [0, 1), from additions, multiplications and
// floor() alone: the C libraries of the platforms round their own cos() differently, this gives
// the same bits everywhere. The argument is 2·pi·fraction in double, as a library cos() would be
// given it, and its value is that argument's cosine to well within a float's precision. Because
// the double nearest pi is a little below pi, a quarter cycle gives about 6e-17, not 0: no sample
// of a tone is exactly zero, so silence downstream means silence.
double cosineOfCycle(double fraction)
{
    constexpr double kPi = 3.141592653589793116;  // the double nearest pi
    constexpr double kTwoOverPi = 0.636619772367581382;
    // pi/2 in three parts, the first two with their low bits zero, so that k times each part is
    // exact for the k below (at most 4) and x - k·pi/2 loses nothing.
    constexpr double kHalfPi1 = 1.57079632673412561417e+00;
    constexpr double kHalfPi2 = 6.07710050630396597660e-11;
    constexpr double kHalfPi3 = 2.02226624879595063154e-21;
    const double x = 2 * kPi * fraction;
    const double k = std::floor(x * kTwoOverPi + 0.5);  // the nearest quarter cycle
    const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;  // |r| <= pi/4 (a little over)
    const double r2 = r * r;
    // Taylor series in Horner form, to the terms below 1e-19 for |r| <= pi/4.
    const double sinR =
        r * (1 + r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800 + r2 * (-1.0 / 1307674368000 + r2 * (1.0 / 355687428096000 + r2 * (-1.0 / 121645100408832000))))))))));
    const double cosR =
        1 + r2 * (-1.0 / 2 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600 + r2 * (-1.0 / 87178291200 + r2 * (1.0 / 20922789888000 + r2 * (-1.0 / 6402373705728000 + r2 * (1.0 / 2432902008176640000))))))))));
    switch (static_cast<int>(k) & 3) {
    case 0: return cosR;
    case 1: return -sinR;
    case 2: return -cosR;
    default: return sinR;
    }
}

// splitmix64: small, fast and the same on every platform, which is all test noise needs.
uint64_t nextRandom(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

TestSignal parseTestSignal(std::string_view text)
{
    const std::vector<std::string_view> parts = splitColons(text);
    const std::string_view kind = parts[0];
    const size_t count = parts.size();
    TestSignal s;
    if (kind == "sine") {
        if (count < 2 || count > 3)
            fail(text, "expected sine:HZ[:AMP]");
        s.kind = TestSignal::Kind::sine;
        s.frequency = number(text, parts[1], "frequency");
        s.amplitude = count > 2 ? number(text, parts[2], "amplitude") : 0.5;
        if (s.frequency < 0)
            fail(text, "the frequency cannot be negative");
    } else if (kind == "noise") {
        if (count > 3)
            fail(text, "expected noise[:AMP[:SEED]]");
        s.kind = TestSignal::Kind::noise;
        s.amplitude = count > 1 ? number(text, parts[1], "amplitude") : 0.5;
        if (count > 2)
            s.seed = whole<uint64_t>(text, parts[2], "seed");
    } else if (kind == "dc") {
        if (count != 2)
            fail(text, "expected dc:V");
        s.kind = TestSignal::Kind::dc;
        s.value = number(text, parts[1], "value");
    } else if (kind == "impulse") {
        if (count > 3)
            fail(text, "expected impulse[:SAMPLE[:AMP]]");
        s.kind = TestSignal::Kind::impulse;
        s.at = count > 1 ? whole<int64_t>(text, parts[1], "sample") : 0;
        s.amplitude = count > 2 ? number(text, parts[2], "amplitude") : 1;
        if (s.at < 0)
            fail(text, "the sample cannot be negative");
    } else {
        fail(text, std::string("expected ") + kForms);
    }
    return s;
}

SignalGenerator::SignalGenerator(TestSignal signal, int32_t sampleRate)
    : signal_(signal), sampleRate_(sampleRate), state_(signal.seed)
{
    if (sampleRate < 1)
        throw HostError("test signal: the sample rate " + std::to_string(sampleRate) + " is not positive");
}

void SignalGenerator::fill(float* out, int32_t frames)
{
    switch (signal_.kind) {
    case TestSignal::Kind::sine: {
        // The phase comes from the sample index, not from a running sum, so a long run does not
        // drift; only its fraction of a cycle reaches the cosine. Cosine phase: the tone starts
        // at its peak (sample 0 is the amplitude), so a tone is signal from its first sample on.
        const double cyclesPerSample = signal_.frequency / sampleRate_;
        for (int32_t i = 0; i < frames; ++i) {
            const double cycles = cyclesPerSample * double(position_ + i);
            const double fraction = cycles - std::floor(cycles);
            out[i] = float(signal_.amplitude * cosineOfCycle(fraction));
        }
        break;
    }
    case TestSignal::Kind::noise:
        for (int32_t i = 0; i < frames; ++i) {
            // 53 random bits as a double in [0, 1), then to [-1, 1): exact on every platform.
            const double unit = double(nextRandom(state_) >> 11) * 0x1.0p-53;
            out[i] = float(signal_.amplitude * (2 * unit - 1));
        }
        break;
    case TestSignal::Kind::dc:
        for (int32_t i = 0; i < frames; ++i)
            out[i] = float(signal_.value);
        break;
    case TestSignal::Kind::impulse:
        for (int32_t i = 0; i < frames; ++i)
            out[i] = position_ + i == signal_.at ? float(signal_.amplitude) : 0.0f;
        break;
    }
    if (frames > 0)
        position_ += frames;
}

} // namespace pmhost::io
