// Sievelet's whole `process` against a plain copy-and-zero loop over the same buffers, at
// 64-sample blocks. Sievelet.pmx is loaded and started through the host library (its pins from
// the description beside it); then its IMpPlugin2::process is called directly, with no events
// or with a prepared list holding one MIDI message per block. After the runs the throughput of
// each Sievelet case is printed as a share of the plain loop's (the goal is at least 0.9).
//
//   build/release/bench/sievelet_bench [--benchmark_repetitions=5 ...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "described_processor.h"

namespace {

using namespace pmhost;

constexpr int32_t kBlock = 64;
constexpr int32_t kAudioIn = 1;
constexpr int32_t kFirstOut = 2;

// A started Sievelet and its buffers: the input holds noise, routeAudio renders every block.
class StartedSievelet {
public:
    StartedSievelet()
        : library_(ModuleLibrary::load(SIEVELET_MODULE))
    {
        const ModuleDescription description =
            parseDescriptionFile(descriptionFileFor(SIEVELET_MODULE));
        const PluginDescription* plugin = description.find("qz Sievelet", PluginKind::Processor);
        if (!plugin)
            throw HostError("Sievelet's description has no \"qz Sievelet\" processor");
        RunnerOptions options;
        options.maxBlockSize = kBlock;
        runner_ = std::make_unique<ProcessorRunner>(*library_, u"qz Sievelet",
                                                    pmhost::runnerPins(*plugin), options);

        std::mt19937 random(1234);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        in = runner_->buffer(kAudioIn).data();
        for (int32_t i = 0; i < kBlock; ++i)
            in[i] = noise(random);
        for (int out = 0; out < 4; ++out)
            outs[out] = runner_->buffer(kFirstOut + out).data();
        runner_->runBlock(kBlock); // the start events
    }

    abi::IMpPlugin2* plugin() const { return runner_->plugin(); }

    float* in = nullptr;
    float* outs[4] = {};

private:
    std::unique_ptr<ModuleLibrary> library_;
    std::unique_ptr<ProcessorRunner> runner_;
};

StartedSievelet& sievelet()
{
    static StartedSievelet started;
    return started;
}

// The reference: what routing to the first output costs when written as plainly as possible.
// Kept out of line, as the processor's render function is.
[[gnu::noinline]] void copyAndZero(const float* in, float* out1, float* out2, float* out3,
                                   float* out4, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i) {
        out1[i] = in[i];
        out2[i] = 0.0f;
        out3[i] = 0.0f;
        out4[i] = 0.0f;
    }
}

void PlainCopyAndZero(benchmark::State& state)
{
    StartedSievelet& s = sievelet();
    for (auto _ : state) {
        copyAndZero(s.in, s.outs[0], s.outs[1], s.outs[2], s.outs[3], kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void SieveletProcess(benchmark::State& state)
{
    StartedSievelet& s = sievelet();
    abi::IMpPlugin2* plugin = s.plugin();
    for (auto _ : state) {
        plugin->process(kBlock, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// One note-on in the middle of every block, alternating between channels 1 and 2, so every
// block is cut in two and switches its route.
void SieveletProcessWithMidi(benchmark::State& state)
{
    StartedSievelet& s = sievelet();
    abi::IMpPlugin2* plugin = s.plugin();
    abi::BlockEvent events[2] = {};
    for (int i = 0; i < 2; ++i) {
        events[i].time = kBlock / 2;
        events[i].kind = abi::kEventPinMessage;
        events[i].pinIndex = 0;
        events[i].size = 3;
        events[i].inlineData[0] = static_cast<uint8_t>(0x90 | i);
        events[i].inlineData[1] = 0x3C;
        events[i].inlineData[2] = 0x64;
    }
    int which = 0;
    for (auto _ : state) {
        plugin->process(kBlock, &events[which]);
        which ^= 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

BENCHMARK(PlainCopyAndZero);
BENCHMARK(SieveletProcess);
BENCHMARK(SieveletProcessWithMidi);

// The console output, then each Sievelet case's throughput as a share of the plain loop's
// (the median over repetitions when there are several).
class ShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end())
                rates_[run.run_name.function_name].push_back(rate->second.value);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double plain = median("PlainCopyAndZero");
        if (plain <= 0.0)
            return;
        for (const char* name : {"SieveletProcess", "SieveletProcessWithMidi"}) {
            const double rate = median(name);
            if (rate > 0.0)
                std::printf("%s: %.3f of the plain loop's throughput (%d-sample blocks)\n", name,
                            rate / plain, kBlock);
        }
    }

private:
    double median(const std::string& name)
    {
        auto it = rates_.find(name);
        if (it == rates_.end() || it->second.empty())
            return 0.0;
        std::vector<double>& v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    std::map<std::string, std::vector<double>> rates_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
