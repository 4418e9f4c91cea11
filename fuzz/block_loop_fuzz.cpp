// Fuzz target: the block loop of both shipped processors and of a test processor with a pin
// of every type. The input picks the processor, then block after block its size, the events in
// it (times, kinds, pins and values valid for each pin's type, MIDI bytes of any content) and
// the audio at its inputs. Nothing inside process may touch the heap, and every output sample
// must be a number.

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/processor_runner.h"
#include "core/text.h"
#include "description/described_module.h"
#include "fuzz_input.h"

using namespace pmhost;
namespace pin_type = abi::pin_type;
namespace pin_direction = abi::pin_direction;

namespace {

struct Subject {
    std::unique_ptr<ModuleLibrary> library;
    std::u16string identifier;
    std::vector<RunnerPin> pins;
};

RunnerPin pin(int32_t type, int32_t direction)
{
    return {type, direction, {}, false};
}

std::vector<Subject> loadSubjects()
{
    std::vector<Subject> subjects;
    for (const auto& [file, identifier] : {std::pair{PM_SIEVELET_MODULE, "qz Sievelet"}, {PM_ORBELLE_MODULE, "Orbelle"}}) {
        DescribedModule m = loadDescribedModule(file);
        const PluginDescription& plugin = m.pick(PluginKind::Processor, identifier);
        subjects.push_back({std::move(m.library), widen(identifier), runnerPins(plugin)});
    }
    // "Pin Zoo": bool, int, audio and MIDI inputs and outputs, and a MIDI input with a handler.
    subjects.push_back({ModuleLibrary::load(PM_AUDIOKIT_MODULE), u"Pin Zoo",
                        {pin(pin_type::boolean, pin_direction::in), pin(pin_type::boolean, pin_direction::out),
                         pin(pin_type::int32, pin_direction::in), pin(pin_type::int32, pin_direction::out),
                         pin(pin_type::audio, pin_direction::in), pin(pin_type::audio, pin_direction::out),
                         pin(pin_type::midi, pin_direction::in), pin(pin_type::midi, pin_direction::out),
                         pin(pin_type::midi, pin_direction::in)}});
    return subjects;
}

// A value event valid for the pin's type: bool 1 byte, int and float 4, text an even count.
void queueFor(ProcessorRunner& runner, const RunnerPin& p, int32_t index, int64_t time, pmfuzz::FuzzInput& in)
{
    switch (p.dataType) {
    case pin_type::boolean:
        runner.queueValue(time, index, {uint8_t(in.byte() & 1)});
        break;
    case pin_type::int32:
    case pin_type::float32:
        runner.queueValue(time, index, in.bytes(4));
        break;
    case pin_type::text:
        runner.queueValue(time, index, in.bytes(2 * in.below(12)));
        break;
    case pin_type::audio:
        runner.queueStreaming(time, index, in.byte() & 1);
        break;
    case pin_type::midi:
        runner.queueMidi(time, index, in.bytes(1 + in.below(16)));
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<Subject> subjects = loadSubjects();
    pmfuzz::FuzzInput in(data, size);
    const Subject& s = subjects[in.below(uint32_t(subjects.size()))];
    RunnerOptions options;
    options.maxBlockSize = 256;
    ProcessorRunner runner(*s.library, s.identifier, s.pins, options);

    std::vector<int32_t> inputs;
    for (size_t i = 0; i < s.pins.size(); ++i)
        if (s.pins[i].direction == pin_direction::in)
            inputs.push_back(int32_t(i));

    for (int block = 0; block < 16 && !in.empty(); ++block) {
        const int32_t frames = int32_t(in.below(257));
        const int events = int(in.below(8));
        for (int e = 0; e < events && !inputs.empty(); ++e) {
            const int32_t index = inputs[in.below(uint32_t(inputs.size()))];
            const int64_t time = runner.samplePosition() + (frames ? in.below(uint32_t(frames)) : 0);
            queueFor(runner, s.pins[size_t(index)], index, time, in);
        }
        const float level = float(in.value<int8_t>()) / 64.0f;
        for (int32_t index : inputs)
            if (s.pins[size_t(index)].dataType == pin_type::audio)
                for (float& sample : runner.buffer(index).first(size_t(frames)))
                    sample = level;
        runner.runBlock(frames);
        for (size_t i = 0; i < s.pins.size(); ++i)
            if (s.pins[i].dataType == pin_type::audio && s.pins[i].direction == pin_direction::out)
                for (float sample : runner.buffer(int32_t(i)).first(size_t(frames)))
                    if (!std::isfinite(sample))
                        std::abort();
    }
    if (runner.allocationsInProcess() != 0)
        std::abort();
    return 0;
}
