// The engine: the demo patch (its example modules included) run offline against real time (seconds of audio per second of wall
// time), and a chain of eight Sievelets through the engine against the same eight `process` calls
// made directly, each output copied by hand into the next input.

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/patch_command.h"
#include "described_processor.h"
#include "engine/engine.h"
#include "session/offline_run.h"
#include "patch/patch_reader.h"
#include "ratio_table.h"

namespace {

using namespace pmhost;

// Number of Sievelet instances in both chain benchmarks.
constexpr int kChain = 8;
constexpr int32_t kBlock = 64;
// Pin indices used both in the engine's PinRef and in the runner's buffer(), so both chain
// benchmarks feed the same input and read the same output.
constexpr int32_t kAudioIn = 1;
constexpr int32_t kFirstOut = 2;

std::filesystem::path modulesFolder()
{
    return std::filesystem::path(SIEVELET_MODULE).parent_path();
}

// A fixed seed gives every run the same samples.
std::vector<float> noise(size_t n)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(random);
    return v;
}

// The demo patch, run offline into a scratch folder (the run writes its WAV, PNG and log files).
void DemoPatchOffline(benchmark::State& state)
{
    const Patch patch = demoPatch(modulesFolder());
    // The process id in the name keeps concurrent runs out of each other's folders; every
    // iteration writes into this same folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pm_bench_demo_" + std::to_string(getpid()));
    OfflineOptions options;
    options.outputFolder = folder;
    for (auto _ : state)
        benchmark::DoNotOptimize(runOffline(patch, options));
    std::filesystem::remove_all(folder);
    // Items are samples, so items_per_second is samples of audio produced per second of wall time.
    state.SetItemsProcessed(state.iterations() * patch.totalSamples());
}

// Real time, the demo's reference: the patch's samples, played at its rate.
void DemoPatchRealTime(benchmark::State& state)
{
    const Patch patch = demoPatch(modulesFolder());
    // E.g. 480000 samples at 48000 Hz give 10 s.
    const double seconds = double(patch.totalSamples()) / patch.settings.sampleRate;
    // Reporting the audio's own length as the iteration time makes items_per_second equal the
    // sample rate, so the ratio against it is the real-time factor: 4.8M samples/s offline at 48
    // kHz gives 100.
    for (auto _ : state)
        state.SetIterationTime(seconds);
    state.SetItemsProcessed(state.iterations() * patch.totalSamples());
}

std::string chainPatchText()
{
    // Connections come first, ahead of the tables; with kChain 8 that is seven links from
    // s0.audioOut1 -> s1.audioIn through s6 -> s7, then eight instances s0 to s7.
    std::string text = "connections = [";
    for (int i = 1; i < kChain; ++i)
        text += std::string(i > 1 ? ", " : "") + "\"s" + std::to_string(i - 1) + ".audioOut1 -> s" +
                std::to_string(i) + ".audioIn\"";
    text += "]\n\n[settings]\nblock = 64\n\n[modules]\nsievelet = \"Sievelet.pmx\"\n";
    for (int i = 0; i < kChain; ++i)
        text += "\n[[instance]]\nname = \"s" + std::to_string(i) + "\"\nmodule = \"sievelet\"\nkind = \"processor\"\n";
    return text;
}

void SieveletChainEngine(benchmark::State& state)
{
    const Patch patch = parsePatch(chainPatchText(), "chain.toml", modulesFolder());
    PlainValueQueue fromPanels;
    PlainValueQueue toPanels;
    EngineOptions options;
    options.maxBlockSize = kBlock;
    Engine engine(patch, options, fromPanels, toPanels);
    const int32_t input = engine.addExternalInput(PinRef{patch.findInstance("s0"), kAudioIn}, true);
    const std::vector<float> signal = noise(kBlock);
    // Filled once; every timed block processes the same input samples.
    std::memcpy(engine.externalInput(input).data(), signal.data(), sizeof(float) * kBlock);
    // The first block is outside the timed loop, as in the direct version, so start events are not
    // measured.
    engine.process(kBlock); // the start events
    for (auto _ : state) {
        engine.process(kBlock);
        benchmark::ClobberMemory();
    }
    // Both chain benchmarks count frames per block, so their ratio compares equal work.
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void SieveletChainDirect(benchmark::State& state)
{
    const std::unique_ptr<ModuleLibrary> library = ModuleLibrary::load(SIEVELET_MODULE);
    const ModuleDescription description = parseDescriptionFile(descriptionFileFor(SIEVELET_MODULE));
    const PluginDescription* plugin = description.find("qz Sievelet", PluginKind::Processor);
    // Skipping with an error makes RatioReporter ignore the run, so the chain row is left out of
    // the table.
    if (!plugin) {
        state.SkipWithError("Sievelet's description has no \"qz Sievelet\" processor");
        return;
    }
    RunnerOptions options;
    options.maxBlockSize = kBlock;
    std::vector<std::unique_ptr<ProcessorRunner>> runners;
    std::vector<abi::IMpPlugin2*> plugins;
    std::vector<float*> ins;
    std::vector<const float*> outs;
    for (int i = 0; i < kChain; ++i) {
        runners.push_back(
            std::make_unique<ProcessorRunner>(*library, u"qz Sievelet", runnerPins(*plugin, true), options));
        // The buffer pointers are taken once; each runner is owned through a unique_ptr, so
        // growing the vector does not move it or its buffers.
        runners.back()->runBlock(kBlock); // the start events
        plugins.push_back(runners.back()->plugin());
        ins.push_back(runners.back()->buffer(kAudioIn).data());
        outs.push_back(runners.back()->buffer(kFirstOut).data());
    }
    const std::vector<float> signal = noise(kBlock);
    // Only the first input gets the noise; each later input receives the previous plugin's output
    // on every block.
    std::memcpy(ins[0], signal.data(), sizeof(float) * kBlock);
    for (auto _ : state) {
        for (int i = 0; i < kChain; ++i) {
            if (i > 0)
                std::memcpy(ins[size_t(i)], outs[size_t(i) - 1], sizeof(float) * kBlock);
            plugins[size_t(i)]->process(kBlock, nullptr);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

} // namespace

// UseRealTime appends /real_time to the run name, which the ratio row below must match.
BENCHMARK(DemoPatchOffline)->Unit(benchmark::kMillisecond)->UseRealTime(); // wall time
// Manual time with one iteration names the run DemoPatchRealTime/iterations:1/manual_time.
BENCHMARK(DemoPatchRealTime)->UseManualTime()->Iterations(1);
BENCHMARK(SieveletChainEngine);
BENCHMARK(SieveletChainDirect);

namespace {
// The real-time factor row has no goal (0); the chain row is met when the engine reaches at least
// 0.8 of the direct calls' frames per second.
const bool added = pmbench::addRow({"engine: demo patch offline, real-time factor", "DemoPatchOffline/real_time",
                                    "DemoPatchRealTime/iterations:1/manual_time", 0, ""}) &&
                   pmbench::addRow({"engine: eight Sievelets chained, against direct calls",
                                    "SieveletChainEngine", "SieveletChainDirect", 0.8, ""});
}
