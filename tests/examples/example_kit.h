#pragma once
// An example module (build/<preset>/examples/<Name>.pmx) loaded through the host library with
// the description beside it, its processor run block by block through the processor runner,
// and the small measurements the example tests share.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/processor_runner.h"
#include "core/text.h"
#include "description/described_module.h"
#include "module_paths.h"

namespace pmtest {

inline std::filesystem::path exampleModule(const std::string& name)
{
    return builtModule(ExampleFile{name});
}

struct Example : pmhost::DescribedModule {
    explicit Example(const std::string& name) : pmhost::DescribedModule(pmhost::loadDescribedModule(exampleModule(name))) {}

    const pmhost::PluginDescription& processor() const { return pick(pmhost::PluginKind::Processor, ""); }

    // The index of the processor's pin called `name` (the test fails without it).
    int32_t pin(const std::string& name) const
    {
        for (const pmhost::PinDescription& p : processor().pins)
            if (p.name == name)
                return p.index;
        ADD_FAILURE() << "no pin " << name;
        return -1;
    }

    // A runner for the processor; audio inputs start streaming unless `audioStreaming` is false.
    std::unique_ptr<pmhost::ProcessorRunner> run(bool audioStreaming = true, pmhost::RunnerOptions options = {}) const
    {
        return std::make_unique<pmhost::ProcessorRunner>(*library, pmhost::widen(processor().identifier),
                                                         pmhost::runnerPins(processor(), audioStreaming), options);
    }
};

// Runs `total` samples in blocks of `block`; before each block `fill(inputBuffer, firstSample,
// frames)` writes each audio input named in `inputs`, and the output pin's samples are
// collected and returned.
inline std::vector<float> render(pmhost::ProcessorRunner& runner, int32_t outputPin, int64_t total, int32_t block,
                                 const std::vector<int32_t>& inputs = {},
                                 const std::function<float(int32_t input, int64_t sample)>& fill = {})
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(total));
    while (static_cast<int64_t>(out.size()) < total) {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(block, total - static_cast<int64_t>(out.size())));
        const int64_t first = runner.samplePosition();
        for (size_t k = 0; k < inputs.size(); ++k) {
            auto buffer = runner.buffer(inputs[k]);
            for (int32_t i = 0; i < frames; ++i)
                buffer[static_cast<size_t>(i)] = fill ? fill(static_cast<int32_t>(k), first + i) : 0.0f;
        }
        runner.runBlock(frames);
        auto buffer = runner.buffer(outputPin);
        out.insert(out.end(), buffer.begin(), buffer.begin() + frames);
    }
    return out;
}

// The first sample at or after `from` whose magnitude exceeds `threshold`, or -1.
inline int64_t firstAbove(const std::vector<float>& s, float threshold, int64_t from = 0)
{
    for (size_t i = static_cast<size_t>(from); i < s.size(); ++i)
        if (std::fabs(s[i]) > threshold)
            return static_cast<int64_t>(i);
    return -1;
}

// The frequency of a periodic signal from its upward zero crossings between `from` and `to`,
// each placed between its two samples by linear interpolation.
inline double zeroCrossingHz(const std::vector<float>& s, size_t from, size_t to, double rate)
{
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (crossings == 0)
                firstCrossing = t;
            lastCrossing = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (lastCrossing - firstCrossing);
}

inline std::vector<uint8_t> midi(uint8_t status, uint8_t data1, uint8_t data2)
{
    return {status, data1, data2};
}

} // namespace pmtest

namespace pmtest {

// The magnitude spectrum of `s` (its length a power of two) under a four-term Blackman-Harris
// window, whose side lobes lie 92 dB down: bins 0 to n/2.
inline std::vector<double> magnitudeSpectrum(const std::vector<float>& s)
{
    const size_t n = s.size();
    std::vector<double> re(n), im(n, 0.0);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < n; ++i) {
        const double x = 2.0 * pi * static_cast<double>(i) / static_cast<double>(n);
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        re[i] = s[i] * w;
    }
    // Iterative radix-2 FFT.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * pi / static_cast<double>(len);
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const double c = std::cos(angle * static_cast<double>(k)), sn = std::sin(angle * static_cast<double>(k));
                const double ur = re[i + k], ui = im[i + k];
                const double vr = re[i + k + len / 2] * c - im[i + k + len / 2] * sn;
                const double vi = re[i + k + len / 2] * sn + im[i + k + len / 2] * c;
                re[i + k] = ur + vr;
                im[i + k] = ui + vi;
                re[i + k + len / 2] = ur - vr;
                im[i + k + len / 2] = ui - vi;
            }
        }
    }
    std::vector<double> m(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
        m[k] = std::hypot(re[k], im[k]);
    return m;
}

// The steady amplitude of a sine-like signal: the RMS of samples [from, to) times sqrt 2.
inline double amplitude(const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(2.0 * sum / static_cast<double>(to - from));
}

inline double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

} // namespace pmtest
