// Tests of processors: pin indexes, what they announce at the start, typed values on every
// input, seeded random blocks and event lists, heap allocations inside process, and sleep.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "description/processor_checks.h"
#include "validate/catalogue.h"
#include "validate/checked_processor.h"
#include "validate/test_support.h"

namespace pmhost::validate {

namespace {

// Drives the processor directly rather than through CheckedProcessor: it is created, given a host
// and opened, then every described pin index and two out-of-range ones are offered to
// attachBuffer.
void pinsTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    const PluginDescription& plugin = *subject.plugin;
    AudioHost host;
    // One 4096-sample buffer is attached to every pin; only whether attachBuffer accepts the index
    // matters here.
    std::vector<float> buffer(4096, 0.0f);
    Ref<abi::IMpPlugin2> processor;
    {
        context.step("create, setHost, open");
        Ref<abi::IMpUnknown> object = library->createOrThrow(widen(plugin.identifier), 0);
        processor = object.query<abi::IMpPlugin2>(abi::kIMpPlugin2);
    }
    // Without IMpPlugin2 none of the later calls can be made, so the test ends with that failure.
    if (!processor) {
        context.fail("does not answer IMpPlugin2");
        return;
    }
    // setHost and open failures are recorded, but the test goes on to the pins.
    if (const int32_t r = processor->setHost(host.object()); r != abi::kOk)
        context.fail("setHost answered " + std::to_string(r));
    if (const int32_t r = processor->open(); r != abi::kOk)
        context.fail("open answered " + std::to_string(r));

    const auto described = static_cast<int32_t>(plugin.pins.size());
    int32_t accepted = 0;
    std::string firstRefused;
    for (const PinDescription& pin : plugin.pins) {
        context.step("attachBuffer for " + pinLabel(subject, pin.index));
        if (processor->attachBuffer(pin.index, buffer.data()) == abi::kOk)
            ++accepted;
        else if (firstRefused.empty())
            firstRefused = pinLabel(subject, pin.index);
    }
    // E.g. 6 described pins of which 4 are accepted: firstShiftedPin is asked about the start of
    // processing with 4 registered pins, and if it names a pin, that pin and its cause are
    // reported with "registers 4 of the 6"; otherwise the first refused pin is named.
    if (!firstRefused.empty()) {
        // Fewer pins than described: the first whose type disagrees is the line to fix.
        context.step("start of processing on the " + std::to_string(accepted) + " registered pins");
        if (auto shift = firstShiftedPin(*library, plugin, accepted))
            context.fail(pinLabel(subject, shift->index) + " " + shift->cause +
                         " (the processor registers " + std::to_string(accepted) + " of the " +
                         std::to_string(described) + " described pins)");
        else
            context.fail(firstRefused + " is refused by attachBuffer: the processor registers " +
                         std::to_string(accepted) + " of the " + std::to_string(described) +
                         " described pins (initializePin forgotten for a pin, or a pin described that the code lacks)");
    }
    // The swap check runs only when every described pin was accepted.
    if (firstRefused.empty()) {
        context.step("start of processing with every pin given a buffer");
        if (auto swap = firstSwappedPin(*library, plugin))
            context.fail(pinLabel(subject, swap->index) + " " + swap->cause);
    }
    // The first id past the description and -1 must both be refused with kFail; kOk adds a hint,
    // any other answer only the range.
    for (const int32_t index : {described, -1}) {
        context.step("attachBuffer for index " + std::to_string(index));
        const int32_t r = processor->attachBuffer(index, buffer.data());
        if (r != abi::kFail)
            context.fail("attachBuffer for index " + std::to_string(index) + " answered " + std::to_string(r) +
                         ": the description lists pins 0 to " + std::to_string(described - 1) + " only" +
                         (r == abi::kOk ? " (a pin the description does not list?)" : ""));
    }
    context.note(std::to_string(described) + " pins accepted, index " + std::to_string(described) + " refused");
}

// One 64-sample block after the start of processing; each output other than MIDI must have
// announced itself in block 0, audio outputs by a streaming change and all others by a pin value.
// A silent output is a warning, not a failure.
void outputsTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    context.step("start of processing (kind 104) and the described defaults");
    CheckedProcessor checked(*library, subject, context);
    checked.block(64);
    const SentRecords& host = checked.runner().sent();
    int announced = 0;
    for (const PinDescription& pin : subject.plugin->pins) {
        if (pin.direction != PinDirection::Out || pin.type == PinType::Midi)
            continue;
        bool seen = false;
        if (pin.type == PinType::Audio) {
            for (const StreamingRecord& s : host.streamingChanges())
                seen = seen || (s.pin == pin.index && s.block == 0);
        } else {
            for (const PinValueRecord& v : host.pinValues())
                seen = seen || (v.pin == pin.index && v.block == 0);
        }
        if (seen)
            ++announced;
        else
            context.warn(pinLabel(subject, pin.index) + " did not announce its " +
                         (pin.type == PinType::Audio ? "streaming state" : "value") + " at the start of processing");
    }
    context.note(std::to_string(announced) + " outputs announced as described");
}

// Each int is narrowed to a byte, so the message table below can be written as plain integer
// literals.
std::vector<uint8_t> midiMessage(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> m;
    for (int b : bytes)
        m.push_back(static_cast<uint8_t>(b));
    return m;
}

void valuesTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    auto random = randomFor(subject, context, "processor.values");
    context.step("start of processing");
    CheckedProcessor checked(*library, subject, context);
    ProcessorRunner& runner = checked.runner();
    checked.block(64);
    int delivered = 0;
    // Seven fixed messages from 1 to 10 bytes long, each sent alone to every MIDI input.
    const std::vector<std::vector<uint8_t>> midi = {
        midiMessage({0x90, 0x3C, 0x64}), midiMessage({0x80, 0x3C, 0x00}), midiMessage({0xB3, 0x07, 0x7F}),
        midiMessage({0xE0, 0x00, 0x40}), midiMessage({0xC5, 0x10}),
        midiMessage({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0x00, 0x00, 0x12, 0x34}), midiMessage({0xF8})};
    for (const PinDescription& pin : subject.plugin->pins) {
        if (pin.direction != PinDirection::In)
            continue;
        if (pin.type == PinType::Audio) {
            std::span<float> in = runner.buffer(pin.index);
            // A sine over the whole buffer, 0.05 radians per sample, so the input carries a signal
            // while its streaming state changes.
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
            // Start, stop, start: each change is its own event 10 samples into the next 64-sample
            // block, so three blocks per audio input.
            for (const bool streaming : {true, false, true}) {
                context.step(std::string("streaming ") + (streaming ? "starts" : "stops") + " on " +
                             pinLabel(subject, pin.index));
                runner.queueStreaming(runner.samplePosition() + 10, pin.index, streaming);
                checked.block(64);
                ++delivered;
            }
            continue;
        }
        if (pin.type == PinType::Midi) {
            for (const auto& message : midi) {
                context.step("MIDI message of " + std::to_string(message.size()) + " bytes (status " +
                             std::to_string(message[0]) + ") to " + pinLabel(subject, pin.index));
                // MIDI goes 7 samples into the coming block and control values 5; each delivery
                // gets its own block of 64.
                runner.queueMidi(runner.samplePosition() + 7, pin.index, message);
                checked.block(64);
                ++delivered;
            }
            continue;
        }
        // Every other input receives each sample value of its type in turn, each in its own block.
        for (const std::vector<uint8_t>& value : sampleValues(pin, random)) {
            context.step(valueText(pin, value) + " to " + pinLabel(subject, pin.index));
            runner.queueValue(runner.samplePosition() + 5, pin.index, value);
            checked.block(64);
            ++delivered;
        }
    }
    context.note(std::to_string(delivered) + " typed values, messages and streaming changes delivered");
}

// Blocks of random sizes with random event lists. Values of wrong sizes go only to optimised
// builds: a checking build stops on them by design.
void exercise(CheckedProcessor& checked, const Subject& subject, TestContext& context, std::mt19937_64& random,
              int blocks, bool wrongSizes)
{
    const PluginDescription& plugin = *subject.plugin;
    ProcessorRunner& runner = checked.runner();
    const auto pinCount = static_cast<int32_t>(plugin.pins.size());
    // percent drives every choice below and pick draws a uniform integer in an inclusive range;
    // both consume the one seeded generator, so a seed replays the same blocks and events.
    std::uniform_int_distribution<int> percent(0, 99);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

    for (int b = 0; b < blocks; ++b) {
        // Mostly ordinary sizes, sometimes the extremes.
        const int32_t frames = percent(random) < 15 ? pick(1, 4) : percent(random) < 10 ? 4096 : pick(1, 4096);
        for (const PinDescription& pin : plugin.pins) {
            if (pin.type == PinType::Audio && pin.direction == PinDirection::In) {
                std::span<float> in = runner.buffer(pin.index);
                std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
                // Only the first frames samples get noise; the rest of the buffer keeps what
                // earlier blocks left.
                for (int32_t i = 0; i < frames; ++i)
                    in[static_cast<size_t>(i)] = sample(random);
            }
        }
        std::vector<RawEvent> events;
        // Zero to eight events per block.
        const int count = pick(0, 8);
        for (int e = 0; e < count; ++e) {
            RawEvent ev;
            const int where = percent(random);
            // 20% at sample 0, 65% anywhere inside, 8% on the last sample, 4% exactly at frames
            // and 3% 1 to 50 samples past it; the last two lie outside the block. With frames 1,
            // pick(0, 0) gives 0, so "inside" and "last" coincide.
            ev.time = where < 20 ? 0 : where < 85 ? pick(0, frames - 1) : where < 93 ? frames - 1 : where < 97 ? frames : frames + pick(1, 50);
            const int kindRoll = percent(random);
            // 45% pin values, 15% pin messages, 10% streaming starts, 10% stops, 5% start events,
            // 7% a kind from 0 to 99 and 8% one from 105 to 300.
            ev.kind = kindRoll < 45 ? abi::kEventPinValue : kindRoll < 60 ? abi::kEventPinMessage
                    : kindRoll < 70 ? abi::kEventStreamingStart : kindRoll < 80 ? abi::kEventStreamingStop
                    : kindRoll < 85 ? abi::kEventStart : kindRoll < 92 ? pick(0, 99) : pick(105, 300);
            // 90% of the time a described pin, when there are any, else an id 0 to 3 past the last
            // one; with no pins every event targets an undescribed id.
            ev.pin = percent(random) < 90 && pinCount > 0 ? pick(0, pinCount - 1) : pinCount + pick(0, 3);
            const PinDescription* pin = describedPin(subject, ev.pin);
            if (ev.kind == abi::kEventPinValue) {
                // Only a described pin that is neither MIDI nor audio takes a typed value; an
                // undescribed id counts as not control.
                const bool control = pin && pin->type != PinType::Midi && pin->type != PinType::Audio;
                if (!control && !wrongSizes) {
                    // Without wrong sizes, a value event for a non-control or undescribed pin
                    // becomes kEventStreamingStart or the kind number after it.
                    ev.kind = abi::kEventStreamingStart + pick(0, 1); // only well-formed events here
                } else if (control && (!wrongSizes || percent(random) < 80)) {
                    auto values = sampleValues(*pin, random);
                    ev.bytes = values[static_cast<size_t>(pick(0, static_cast<int>(values.size()) - 1))];
                } else {
                    // Otherwise 0 to 13 random bytes, which may or may not match the pin's size.
                    ev.bytes.resize(static_cast<size_t>(pick(0, 13)));
                    for (auto& byte : ev.bytes)
                        byte = static_cast<uint8_t>(pick(0, 255));
                }
            } else if (ev.kind == abi::kEventPinMessage) {
                // Messages carry 1 to 12 random bytes whatever the pin's type.
                ev.bytes.resize(static_cast<size_t>(pick(1, 12)));
                for (auto& byte : ev.bytes)
                    byte = static_cast<uint8_t>(pick(0, 255));
            }
            events.push_back(std::move(ev));
        }
        // Ordered by time; the stable sort keeps events of the same time in the order they were
        // drawn, so a seed always yields the same list.
        std::stable_sort(events.begin(), events.end(), [](const RawEvent& a, const RawEvent& c) { return a.time < c.time; });
        context.step("random block " + std::to_string(b) + " of " + std::to_string(frames) + " samples with " +
                     std::to_string(events.size()) + " events (seed " + std::to_string(context.seed()) + ")");
        checked.rawBlock(frames, events);
    }
}

void randomBlocksTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    const bool checking = isCheckingBuild(*library);
    auto random = randomFor(subject, context, "processor.random-blocks");
    context.step("start of processing");
    // Output checks are limited to BuffersOnly here; wrong sizes go to optimised builds only, as
    // in exercise.
    CheckedProcessor checked(*library, subject, context, RunnerOptions{}, true, CheckedProcessor::OutputChecks::BuffersOnly);
    checked.block(64);
    exercise(checked, subject, context, random, 150, !checking);
    context.note(std::string("150 random blocks (seed ") + std::to_string(context.seed()) + ")" +
                 (checking ? "; checking build: no values of wrong sizes" : ", values of wrong sizes included"));
}

void allocationsTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    auto random = randomFor(subject, context, "processor.allocations");
    context.step("start of processing");
    CheckedProcessor checked(*library, subject, context, RunnerOptions{}, true, CheckedProcessor::OutputChecks::BuffersOnly);
#if defined(_WIN32)
    // A module carries its own runtime there: the counter sees its heap imports or nothing.
    if (checked.runner().watchedImports() == 0) {
        context.skip("the module imports no heap functions the counter can watch");
        return;
    }
#endif
    // A first 64-sample block runs before the random ones; allocationsInProcess is read once after
    // all of them, and firstAllocationStep gives the step that was running at the first
    // allocation.
    checked.block(64);
    // Only well-formed events, so a checking build runs this test too.
    exercise(checked, subject, context, random, 60, false);
    const uint64_t n = checked.runner().allocationsInProcess();
    if (n > 0)
        context.fail(std::to_string(n) + (n == 1 ? " heap allocation" : " heap allocations") +
                     " inside process, the first during \"" + checked.firstAllocationStep() + "\"");
    else
        context.note(std::to_string(checked.runner().processCalls()) + " process calls without a heap allocation");
}

void sleepTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    context.step("start with every audio input settled and the described defaults");
    CheckedProcessor checked(*library, subject, context, RunnerOptions{}, false);
    checked.runner().host().setSleepCountdown(1024);
    int blocks = 0;
    // At most 64 blocks of 256, 16384 samples; the loop stops after the block in which the first
    // sleep request is seen, and blocks counts that block too.
    for (; blocks < 64 && checked.sleepRequests() == 0; ++blocks) {
        context.step("settled block " + std::to_string(blocks));
        checked.block(256);
    }
    // No request at all is a warning rather than a failure.
    if (checked.sleepRequests() == 0) {
        context.warn("never asked to sleep in " + std::to_string(blocks * 256) +
                     " samples with every input settled (a settled processor wastes the host's time)");
        return;
    }
    // A sleeping processor wakes for an event and carries on consistently.
    for (const PinDescription& pin : subject.plugin->pins) {
        if (pin.direction == PinDirection::In && pin.type == PinType::Audio) {
            context.step("streaming starts on " + pinLabel(subject, pin.index) + " after sleep");
            checked.runner().queueStreaming(checked.runner().samplePosition(), pin.index, true);
            checked.block(256);
            checked.block(256);
            break;
        }
    }
    context.note("asked to sleep after " + std::to_string(blocks) + " settled blocks of 256 samples");
}

// Every sample rate and block size a host may choose, the rate answered through the host's
// lookups from open on: 44.1, 48 and 96 kHz, each in blocks of 1, of an odd size and of 4096
// samples, with noise on every audio input and each control input's values in turn. The
// checks after every block (outputs, values, finite samples) apply.
void ratesTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    auto random = randomFor(subject, context, "processor.rates");
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    int runs = 0;
    // Nine runs, each with a fresh CheckedProcessor built with that sample rate.
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const int32_t frames : {1, 37, 4096}) {
            const std::string at = " at " + std::to_string(static_cast<int>(rate)) + " Hz in blocks of " +
                                   std::to_string(frames);
            context.step("start of processing" + at);
            RunnerOptions options;
            options.sampleRate = rate;
            CheckedProcessor checked(*library, subject, context, options);
            ProcessorRunner& runner = checked.runner();
            // About 8192 samples each, a value change on every control input along the way.
            const int32_t blocks = std::max<int32_t>(2, 8192 / frames);
            // Every sample value of every input pin, in pin order, is queued once over the run.
            std::vector<std::pair<int32_t, std::vector<uint8_t>>> changes;
            for (const PinDescription& pin : subject.plugin->pins)
                if (pin.direction == PinDirection::In)
                    for (std::vector<uint8_t>& value : sampleValues(pin, random))
                        changes.emplace_back(pin.index, std::move(value));
            size_t next = 0;
            for (int32_t b = 0; b < blocks; ++b) {
                // Spread over the blocks after the first.
                const size_t due = b == 0 ? 0 : changes.size() * static_cast<size_t>(b) / static_cast<size_t>(blocks - 1);
                for (; next < due; ++next)
                    runner.queueValue(runner.samplePosition(), changes[next].first, changes[next].second);
                for (const PinDescription& pin : subject.plugin->pins)
                    if (pin.type == PinType::Audio && pin.direction == PinDirection::In)
                        for (float& s : runner.buffer(pin.index).first(static_cast<size_t>(frames)))
                            s = noise(random);
                // Blocks of 1 record a step only every 256th block; other sizes record every
                // block.
                if (frames > 1 || b % 256 == 0)
                    context.step("block " + std::to_string(b) + at);
                checked.block(frames);
            }
            ++runs;
        }
    }
    context.note(std::to_string(runs) + " runs: 44100, 48000 and 96000 Hz, each in blocks of 1, 37 and 4096");
}

// How fast the processor renders against real time: blocks of 64 with noise streaming on every
// audio input, for 2 s of audio or half a second of the processor's own time, whichever ends
// first. Below 1x it cannot keep up when played live: a warning.
void speedTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    auto random = randomFor(subject, context, "processor.speed");
    context.step("start of processing");
    // OutputChecks::None: only the timing matters here.
    CheckedProcessor checked(*library, subject, context, RunnerOptions{}, true, CheckedProcessor::OutputChecks::None);
    ProcessorRunner& runner = checked.runner();
    constexpr int32_t frames = 64;
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // Two seconds of audio in 64-sample blocks: at 48000 Hz, 1500 blocks.
    const auto audioBlocks = static_cast<int64_t>(2.0 * checked.sampleRate() / frames);
    context.step("blocks of " + std::to_string(frames) + " samples with noise on every audio input");
    const auto start = std::chrono::steady_clock::now();
    int64_t blocks = 0;
    // The 500 ms bound is read from the steady clock around the whole loop, noise filling
    // included; whichever limit is reached first ends it.
    for (; blocks < audioBlocks && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500); ++blocks) {
        for (const PinDescription& pin : subject.plugin->pins)
            if (pin.type == PinType::Audio && pin.direction == PinDirection::In)
                for (float& s : runner.buffer(pin.index).first(frames))
                    s = noise(random);
        checked.block(frames);
    }
    const double factor = checked.realTimeFactor();
    // A negative factor means nothing could be measured, so the test skips rather than judges.
    if (factor < 0.0) {
        context.skip("too fast to measure");
        return;
    }
    // Records the factor as the test's measured value.
    context.measure(factor);
    char seconds[32];
    // Audio rendered in seconds to three significant digits: 1500 blocks at 48000 Hz give "2".
    std::snprintf(seconds, sizeof seconds, "%.3g", double(blocks * frames) / checked.sampleRate());
    const std::string how = factorText(factor) + " real time (" + std::to_string(static_cast<int>(checked.sampleRate())) +
                            " Hz, blocks of " + std::to_string(frames) + ", " + seconds + " s of audio)";
    // Below 1x a warning, otherwise a note with the same figures.
    if (factor < 1.0)
        context.warn("runs at " + how + ": slower than real time, it cannot be played live");
    else
        context.note("runs at " + how);
}

} // namespace

// The processor tests as the catalogue lists them, each with its name, scope, one-line description
// and function.
std::vector<TestDefinition> processorTests()
{
    return {
        {"processor.pins", Scope::Processor,
         "attachBuffer accepts every described pin index and refuses the one past them", pinsTest},
        {"processor.outputs", Scope::Processor,
         "at the start of processing every output announces itself as its description says", outputsTest},
        {"processor.values", Scope::Processor,
         "every input takes values of its described type and size, MIDI messages or streaming changes", valuesTest},
        {"processor.random-blocks", Scope::Processor,
         "seeded blocks of 1 to 4096 samples with random event lists: no crash, finite outputs, sends as described",
         randomBlocksTest},
        {"processor.allocations", Scope::Processor, "no heap allocation inside process", allocationsTest},
        {"processor.rates", Scope::Processor,
         "at 44.1, 48 and 96 kHz (answered as \"SampleRate\"), in blocks of 1, 37 and 4096 samples", ratesTest},
        {"processor.speed", Scope::Processor,
         "renders faster than real time (its real-time factor: audio time over the time process takes)", speedTest},
        {"processor.sleep", Scope::Processor,
         "with every input settled the processor asks to sleep, and never while an output streams", sleepTest},
    };
}

} // namespace pmhost::validate
