// The examples' hot loops through the host library against a plain loop of the same arithmetic:
// the oscillator's band-limited saw (a wavetable read with linear interpolation at a 32-bit
// phase), the filter's state-variable low-pass, the voice and the synth's eight voices (each a
// wavetable read and an envelope), in samples per second, blocks of 64.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "described_processor.h"
#include "ratio_table.h"

namespace {

using namespace pmhost;

constexpr int32_t kBlock = 64;

// An example module of the release build, with its description.
struct ExampleModule : DescribedModule {
    explicit ExampleModule(const char* file) : DescribedModule(loadDescribedModule(file)) {}
};

// The oscillator playing A4 as a saw: every block streams 64 samples.
void OscillatorSaw(benchmark::State& state)
{
    static const ExampleModule osc(OSCILLATOR_MODULE);
    const PluginDescription& plugin = osc.pick(PluginKind::Processor, "");
    RunnerOptions options;
    options.maxBlockSize = kBlock;
    ProcessorRunner runner(*osc.library, u"Example Oscillator", runnerPins(plugin), options);
    runner.queueMidi(0, 0, {0x90, 69, 100});
    runner.runBlock(kBlock);
    for (auto _ : state) {
        runner.plugin()->process(kBlock, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The same arithmetic in a plain loop: a table of 2049 samples read at a 32-bit phase.
void PlainWavetableLoop(benchmark::State& state)
{
    std::vector<float> table(2049);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<float>(std::sin(6.283185307179586 * double(i) / 2048.0));
    std::vector<float> out(kBlock);
    uint32_t phase = 0;
    // Values the compiler cannot fold into the loop, as the module's come from its pins.
    uint32_t step = static_cast<uint32_t>(440.0 / 48000.0 * 4294967296.0);
    float gain = 0.5f;
    int32_t frames = kBlock;
    benchmark::DoNotOptimize(step);
    benchmark::DoNotOptimize(gain);
    benchmark::DoNotOptimize(frames);
    for (auto _ : state) {
        const float* t = table.data();
        uint32_t p = phase;
        for (int32_t i = 0; i < frames; ++i) {
            const uint32_t index = p >> 21;
            const float fraction = static_cast<float>(p & ((1u << 21) - 1)) * (1.0f / 2097152.0f);
            out[static_cast<size_t>(i)] = gain * (t[index] + fraction * (t[index + 1] - t[index]));
            p += step;
        }
        phase = p;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

std::vector<float> noise(size_t n)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(random);
    return v;
}

// The filter as a low-pass on streaming noise, its parameters settled (no smoothing).
void FilterLowPass(benchmark::State& state)
{
    static const ExampleModule filter(FILTER_MODULE);
    const PluginDescription& plugin = filter.pick(PluginKind::Processor, "");
    RunnerOptions options;
    options.maxBlockSize = kBlock;
    ProcessorRunner runner(*filter.library, u"Example Filter", runnerPins(plugin), options);
    const std::vector<float> input = noise(kBlock);
    std::copy(input.begin(), input.end(), runner.buffer(0).begin());
    for (int b = 0; b < 100; ++b) // past the start and any smoothing
        runner.runBlock(kBlock);
    for (auto _ : state) {
        runner.plugin()->process(kBlock, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The same state-variable low-pass in a plain loop.
void PlainStateVariableLoop(benchmark::State& state)
{
    const std::vector<float> in = noise(kBlock);
    std::vector<float> out(kBlock);
    float g = std::tan(3.14159265f * 1000.0f / 48000.0f), k = 1.4142f;
    int32_t frames = kBlock;
    benchmark::DoNotOptimize(g);
    benchmark::DoNotOptimize(k);
    benchmark::DoNotOptimize(frames);
    const float a1 = 1.0f / (1.0f + g * (g + k)), a2 = g * a1, a3 = g * a2;
    float ic1 = 0.0f, ic2 = 0.0f;
    for (auto _ : state) {
        for (int32_t i = 0; i < frames; ++i) {
            const float v3 = in[static_cast<size_t>(i)] - ic2;
            const float v1 = a1 * ic1 + a2 * v3;
            const float v2 = ic2 + a2 * ic1 + a3 * v3;
            ic1 = 2.0f * v1 - ic1;
            ic2 = 2.0f * v2 - ic2;
            out[static_cast<size_t>(i)] = v2;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The Synth with eight notes held, every voice a saw in its sustain: 8 voices each block.
void SynthEightVoices(benchmark::State& state)
{
    static const ExampleModule synth(SYNTH_MODULE);
    const PluginDescription& plugin = synth.pick(PluginKind::Processor, "");
    RunnerOptions options;
    options.maxBlockSize = kBlock;
    ProcessorRunner runner(*synth.library, u"Example Synth", runnerPins(plugin), options);
    for (uint8_t n = 0; n < 8; ++n)
        runner.queueMidi(0, 0, {0x90, static_cast<uint8_t>(48 + 3 * n), 100});
    for (int b = 0; b < 200; ++b) // past the attack and the decay
        runner.runBlock(kBlock);
    for (auto _ : state) {
        runner.plugin()->process(kBlock, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The Voice holding one note, a saw in its sustain: one voice each block, against the plain
// wavetable loop above (the voice adds its envelope).
void VoiceOneNote(benchmark::State& state)
{
    static const ExampleModule voice(VOICE_MODULE);
    const PluginDescription& plugin = voice.pick(PluginKind::Processor, "");
    RunnerOptions options;
    options.maxBlockSize = kBlock;
    ProcessorRunner runner(*voice.library, u"Example Voice", runnerPins(plugin), options);
    runner.queueMidi(0, 0, {0x90, 69, 100});
    for (int b = 0; b < 200; ++b) // past the attack and the decay
        runner.runBlock(kBlock);
    for (auto _ : state) {
        runner.plugin()->process(kBlock, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// Eight plain wavetable loops, one after another into the same block: the voices' reading alone.
void PlainEightWavetableLoops(benchmark::State& state)
{
    std::vector<float> table(2049);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<float>(std::sin(6.283185307179586 * double(i) / 2048.0));
    std::vector<float> out(kBlock);
    uint32_t phase[8] = {}, step[8];
    for (int v = 0; v < 8; ++v)
        step[v] = static_cast<uint32_t>(130.0 * std::pow(2.0, v / 4.0) / 48000.0 * 4294967296.0);
    float gain = 0.5f;
    int32_t frames = kBlock;
    benchmark::DoNotOptimize(step);
    benchmark::DoNotOptimize(gain);
    benchmark::DoNotOptimize(frames);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < 8; ++v) {
            const float* t = table.data();
            uint32_t p = phase[v];
            for (int32_t i = 0; i < frames; ++i) {
                const uint32_t index = p >> 21;
                const float fraction = static_cast<float>(p & ((1u << 21) - 1)) * (1.0f / 2097152.0f);
                out[static_cast<size_t>(i)] += gain * (t[index] + fraction * (t[index + 1] - t[index]));
                p += step[v];
            }
            phase[v] = p;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

BENCHMARK(SynthEightVoices);
BENCHMARK(VoiceOneNote);
BENCHMARK(PlainEightWavetableLoops);
BENCHMARK(OscillatorSaw);
BENCHMARK(PlainWavetableLoop);
BENCHMARK(FilterLowPass);
BENCHMARK(PlainStateVariableLoop);

const bool added = pmbench::addRow({"examples: oscillator (saw, blocks of 64) against a plain wavetable loop",
                                    "OscillatorSaw", "PlainWavetableLoop", 0.8, ""}) &&
                   pmbench::addRow({"examples: filter (low-pass, blocks of 64) against a plain state-variable loop",
                                    "FilterLowPass", "PlainStateVariableLoop", 0.8, ""}) &&
                   pmbench::addRow({"examples: synth (8 voices held, blocks of 64) against 8 plain wavetable loops",
                                    "SynthEightVoices", "PlainEightWavetableLoops", 0.5, ""}) &&
                   pmbench::addRow({"examples: voice (one note held, blocks of 64) against a plain wavetable loop",
                                    "VoiceOneNote", "PlainWavetableLoop", 0.25, ""});

} // namespace
