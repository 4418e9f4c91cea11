#include "io/test_signal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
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
        // drift; only its fraction of a cycle reaches cos(). Cosine phase: the tone starts at its
        // peak and no sample of a tone is exactly zero, so silence downstream means silence.
        const double cyclesPerSample = signal_.frequency / sampleRate_;
        for (int32_t i = 0; i < frames; ++i) {
            const double cycles = cyclesPerSample * double(position_ + i);
            const double fraction = cycles - std::floor(cycles);
            out[i] = float(signal_.amplitude * std::cos(2 * std::numbers::pi * fraction));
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
