// Sievelet's whole `process`, its audio input streaming, at blocks of 16 to 1024 samples:
// with no events in the block against a plain copy-and-three-zero-fills loop over the same
// buffers, and with a MIDI message every 8 samples against the no-event case. Sievelet.pmx is
// loaded and started through the host library (its pins from the description beside it); then
// its IMpPlugin2::process is called directly.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "described_processor.h"
#include "ratio_table.h"

namespace {

using namespace pmhost;

constexpr int32_t kLargestBlock = 1024;
constexpr int32_t kAudioIn = 1;
constexpr int32_t kFirstOut = 2;

// A started Sievelet and its buffers: the input holds noise and streams.
class StartedSievelet {
public:
    StartedSievelet() : library_(ModuleLibrary::load(SIEVELET_MODULE))
    {
        const ModuleDescription description = parseDescriptionFile(descriptionFileFor(SIEVELET_MODULE));
        const PluginDescription* plugin = description.find("qz Sievelet", PluginKind::Processor);
        if (!plugin)
            throw HostError("Sievelet's description has no \"qz Sievelet\" processor");
        RunnerOptions options;
        options.maxBlockSize = kLargestBlock;
        runner_ = std::make_unique<ProcessorRunner>(*library_, u"qz Sievelet", pmhost::runnerPins(*plugin), options);

        std::mt19937 random(1234);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        in = runner_->buffer(kAudioIn).data();
        for (int32_t i = 0; i < kLargestBlock; ++i)
            in[i] = noise(random);
        for (int out = 0; out < 4; ++out)
            outs[out] = runner_->buffer(kFirstOut + out).data();
        runner_->runBlock(kLargestBlock); // the start events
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

// The reference: routing to the first output written as plainly as possible. Kept out of line,
// as the processor's render function is.
[[gnu::noinline]] void copyAndZero(const float* in, float* out1, float* out2, float* out3, float* out4,
                                   int32_t frames)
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
    const auto frames = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        copyAndZero(s.in, s.outs[0], s.outs[1], s.outs[2], s.outs[3], frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void SieveletProcess(benchmark::State& state)
{
    abi::IMpPlugin2* plugin = sievelet().plugin();
    const auto frames = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        plugin->process(frames, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

// A note-on every 8 samples, alternating between channels 1 and 2, so every 8 samples the
// route switches.
void SieveletProcessWithMidi(benchmark::State& state)
{
    abi::IMpPlugin2* plugin = sievelet().plugin();
    const auto frames = static_cast<int32_t>(state.range(0));
    std::vector<abi::BlockEvent> events(size_t(frames / 8));
    for (size_t i = 0; i < events.size(); ++i) {
        abi::BlockEvent& e = events[i];
        e.time = int32_t(i) * 8;
        e.kind = abi::kEventPinMessage;
        e.pinIndex = 0;
        e.size = 3;
        e.inlineData[0] = static_cast<uint8_t>(0x90 | (i & 1));
        e.inlineData[1] = 0x3C;
        e.inlineData[2] = 0x64;
        e.next = i + 1 < events.size() ? &events[i + 1] : nullptr;
    }
    for (auto _ : state) {
        plugin->process(frames, events.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK(PlainCopyAndZero)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(SieveletProcess)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(SieveletProcessWithMidi)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

const bool rowsAdded = [] {
    for (const int block : {16, 64, 256, 1024}) {
        const std::string n = std::to_string(block);
        pmbench::addRow({"Sievelet process, no events, " + n + "-sample blocks, vs plain loop",
                         "SieveletProcess/" + n, "PlainCopyAndZero/" + n, block == 64 ? 0.90 : 0.0, ""});
    }
    for (const int block : {16, 64, 256, 1024}) {
        const std::string n = std::to_string(block);
        pmbench::addRow({"Sievelet, MIDI every 8 samples, " + n + "-sample blocks, vs no events",
                         "SieveletProcessWithMidi/" + n, "SieveletProcess/" + n, 0.5, ""});
    }
    return true;
}();

} // namespace
