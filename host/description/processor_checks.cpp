/*
 * Checks a processor class against its description by running it. checkProcessorPins creates a
 * processor of its own, gives it an AudioHost, opens it and offers one shared buffer to every
 * described pin through attachBuffer, counting the pins it accepts. It releases that processor
 * before the deeper checks, each of which builds its own ProcessorRunner. When every pin is
 * accepted, firstSwappedPin looks for a pin whose type disagrees. Otherwise firstShiftedPin looks
 * for a lost pin among the first `registered` indexes, and only when it finds none are the single
 * refusals reported.
 */
#include "description/processor_checks.h"

#include <algorithm>
#include <string>

#include "abi/audio.h"
#include "audio/audio_host.h"
#include "audio/processor_runner.h"
#include "core/host_error.h"
#include "core/ref.h"
#include "core/text.h"

namespace pmhost {

namespace {

// What a processor's pin showed at the start of processing.
std::string announcedKind(int32_t valueSize, bool streamed)
{
    // Puts into words the first thing a pin announced. Streaming wins over a value; -1 (nothing
    // sent) gives an empty string, which callers replace with their own "announced nothing" text;
    // 4 bytes cannot tell int from float.
    if (streamed)
        return "an audio output";
    switch (valueSize) {
    case -1: return "";
    case 1: return "a bool output";
    case 4: return "an int or float output";
    default: return "an output sending " + std::to_string(valueSize) + "-byte values";
    }
}

// Whether a described pin is one that could announce this.
bool agrees(const PinDescription& pin, int32_t valueSize, bool streamed)
{
    // A pin described as an input must announce nothing, neither a value nor streaming; only
    // outputs are matched by type below.
    if (pin.direction != PinDirection::Out)
        return valueSize < 0 && !streamed;
    switch (pin.type) {
    // An audio output agrees whenever it sent no value, streaming or not, while a midi output must
    // send neither. Text needs an even byte count, its UTF-16 units being 2 bytes each, so 0 bytes
    // also agrees.
    case PinType::Audio: return !(valueSize >= 0);
    case PinType::Midi: return valueSize < 0 && !streamed;
    case PinType::Bool: return !streamed && valueSize == 1;
    case PinType::Int:
    case PinType::Float: return !streamed && valueSize == 4;
    case PinType::Text: return !streamed && valueSize >= 0 && valueSize % 2 == 0;
    }
    return true;
}

// What each of the first `count` pins announces at the start of processing, every pin given a
// buffer: -1 for no value, else the value's size; and whether it announced streaming.
bool announcements(const ModuleLibrary& library, const PluginDescription& plugin, int32_t count,
                   std::vector<int32_t>& valueSize, std::vector<bool>& streamed)
{
    // Typing every pin audio gives each a buffer whatever its kind in the code, so the run can
    // start without knowing the processor's real pin types.
    std::vector<RunnerPin> pins(static_cast<size_t>(count));
    for (RunnerPin& p : pins)
        p.dataType = abi::pin_type::audio;
    RunnerOptions options;
    options.sendStartEvents = false;
    options.maxBlockSize = 64;
    // Set before the run, so pins the processor never mentions keep -1 and false, which
    // announcedKind and agrees read as nothing announced.
    valueSize.assign(pins.size(), -1);
    streamed.assign(pins.size(), false);
    try {
        ProcessorRunner runner(library, widen(plugin.identifier), std::move(pins), options);
        runner.queueStart(0);
        runner.runBlock(16);
        // Only the first value per pin counts: the < 0 test skips later records for the same pin,
        // and records for pins at or past `count` are ignored.
        for (const PinValueRecord& v : runner.sent().pinValues())
            if (v.pin >= 0 && v.pin < count && valueSize[static_cast<size_t>(v.pin)] < 0)
                valueSize[static_cast<size_t>(v.pin)] = static_cast<int32_t>(v.bytes.size());
        for (const StreamingRecord& r : runner.sent().streamingChanges())
            if (r.pin >= 0 && r.pin < count)
                streamed[static_cast<size_t>(r.pin)] = true;
    } catch (const HostError&) {
        // A processor the runner cannot create or run yields false, and both callers then return
        // nullopt.
        return false;
    }
    return true;
}

// Whether the processor asks to sleep with every described audio input settled but `streaming`
// (-1: none); nullopt when it cannot be run.
std::optional<bool> sleepsWith(const ModuleLibrary& library, const PluginDescription& plugin, int32_t streaming)
{
    std::vector<RunnerPin> pins(plugin.pins.size());
    for (RunnerPin& p : pins)
        p.dataType = abi::pin_type::audio;
    RunnerOptions options;
    options.sendStartEvents = false;
    options.maxBlockSize = 64;
    try {
        ProcessorRunner runner(library, widen(plugin.identifier), std::move(pins), options);
        runner.queueStart(0);
        // Each described audio input is settled at frame 0 and streams only where its index equals
        // `streaming`, so -1 leaves every input quiet.
        for (const PinDescription& pin : plugin.pins)
            if (pin.type == PinType::Audio && pin.direction == PinDirection::In)
                runner.queueStreaming(0, pin.index, pin.index == streaming);
        // The processor gets up to 32 blocks of 64 frames, 2048 in all, to ask for sleep; the loop
        // returns as soon as it does.
        for (int block = 0; block < 32; ++block) {
            runner.runBlock(64);
            if (runner.sleeping())
                return true;
        }
        return false;
    } catch (const HostError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<PinShift> firstSwappedPin(const ModuleLibrary& library, const PluginDescription& plugin)
{
    const auto count = static_cast<int32_t>(plugin.pins.size());
    std::vector<int32_t> valueSize;
    std::vector<bool> streamed;
    if (count == 0 || !announcements(library, plugin, count, valueSize, streamed))
        return std::nullopt;
    const std::string hint = ": are pins registered in another order than described (initializePin or <pin> lines swapped)?";
    for (int32_t i = 0; i < count; ++i) {
        const PinDescription& pin = plugin.pins[static_cast<size_t>(i)];
        const size_t k = static_cast<size_t>(i);
        // This pass looks at outputs only. An input is not judged by what it announces but by the
        // sleep test below.
        if (pin.direction != PinDirection::Out || agrees(pin, valueSize[k], streamed[k]))
            continue;
        const std::string kind = announcedKind(valueSize[k], streamed[k]);
        return PinShift{i, pin.line,
                        std::string("is described ") + pinTypeName(pin.type) + " out, but the processor's pin " +
                            std::to_string(i) +
                            (kind.empty() ? std::string(" announced nothing at the start of processing (an input?)")
                                          : " is " + kind) +
                            hint};
    }
    // The sleep test needs a processor that sleeps with every input quiet. Both false (it stays
    // awake) and nullopt (it cannot run) compare unequal to true and end the search.
    if (sleepsWith(library, plugin, -1) != true)
        return std::nullopt;
    for (const PinDescription& pin : plugin.pins) {
        if (pin.type != PinType::Audio || pin.direction != PinDirection::In)
            continue;
        // Each described audio input gets a fresh run. If the processor still sleeps while this
        // input streams, the pin does not act as an audio input in the code.
        if (sleepsWith(library, plugin, pin.index) == true)
            return PinShift{pin.index, pin.line,
                            "is described audio in, but the processor's pin " + std::to_string(pin.index) +
                                " ignores streaming: it is a control or MIDI pin in the code" + hint};
    }
    return std::nullopt;
}

std::optional<PinShift> firstShiftedPin(const ModuleLibrary& library, const PluginDescription& plugin,
                                        int32_t registered)
{
    // Clamped to the described pin count so pins[i] below stays in range; zero or less gives
    // nullopt.
    registered = std::min<int32_t>(registered, static_cast<int32_t>(plugin.pins.size()));
    if (registered <= 0)
        return std::nullopt;
    // The first pins as audio inputs: each gets a buffer (which a control pin ignores), and
    // only kind 104 is sent, which every pin takes.
    std::vector<int32_t> valueSize;
    std::vector<bool> streamed;
    if (!announcements(library, plugin, registered, valueSize, streamed))
        return std::nullopt;
    for (int32_t i = 0; i < registered; ++i) {
        const PinDescription& pin = plugin.pins[static_cast<size_t>(i)];
        const size_t k = static_cast<size_t>(i);
        // Unlike firstSwappedPin, inputs are checked too, and an input that announced anything
        // disagrees. Example: a pin described float in at index 1 whose processor pin streamed
        // gives "is described float in, but the processor's pin 1 is an audio output: ...".
        if (agrees(pin, valueSize[k], streamed[k]))
            continue;
        const std::string kind = announcedKind(valueSize[k], streamed[k]);
        PinShift shift;
        shift.index = i;
        shift.line = pin.line;
        shift.cause = std::string("is described ") + pinTypeName(pin.type) + " " +
                      pinDirectionName(pin.direction) + ", but the processor's pin " + std::to_string(i) +
                      (kind.empty() ? std::string(" announced nothing at the start of processing (an input?)")
                                    : " is " + kind) +
                      ": is an initializePin missing before it?";
        return shift;
    }
    return std::nullopt;
}

void checkProcessorPins(const ClassUnderCheck& subject, std::vector<Disagreement>& found)
{
    const PluginDescription& plugin = subject.plugin;
    if (plugin.kind != PluginKind::Processor)
        return;
    const std::string what = "processor \"" + plugin.identifier + "\"";

    // Declared in this order so that the processor goes first: it holds references to the
    // host and keeps the buffer until it is released.
    AudioHost host;
    float buffer[64] = {};
    Ref<abi::IMpPlugin2> processor;

    {
        // Kind 0 is PluginKind::Processor. Only the IMpPlugin2 reference obtained from query is
        // kept past this block.
        CreateResult created = subject.library.create(widen(plugin.identifier), 0);
        if (created.code != abi::kOk || !created.object) {
            found.push_back({plugin.line, what + " does not create a second time (result " +
                                              std::to_string(created.code) + ")"});
            return;
        }
        processor = created.object.query<abi::IMpPlugin2>(abi::kIMpPlugin2);
    }
    if (!processor) {
        found.push_back({plugin.line, what + " does not answer IMpPlugin2"});
        return;
    }
    if (const int32_t code = processor->setHost(host.object()); code != abi::kOk) {
        found.push_back({plugin.line, what + ": setHost failed (result " + std::to_string(code) + ")"});
        return;
    }
    if (const int32_t code = processor->open(); code != abi::kOk) {
        found.push_back({plugin.line, what + ": open failed (result " + std::to_string(code) + ")"});
        return;
    }
    std::vector<Disagreement> refused;
    int32_t registered = 0;
    for (const PinDescription& pin : plugin.pins) {
        // Every pin is offered the same 64-float buffer; only whether attachBuffer answers kOk
        // matters. Each refusal is held back until the shift check has run.
        const int32_t code = processor->attachBuffer(pin.index, buffer);
        if (code == abi::kOk)
            ++registered;
        else
            refused.push_back({pin.line, "pin " + std::to_string(pin.index) + " \"" + pin.name +
                                             "\" is not a pin of " + what + " (attachBuffer result " +
                                             std::to_string(code) + ")"});
    }
    // Released before the runner-based checks create processors of their own; the host and the
    // buffer, declared earlier, outlive it.
    processor.reset();
    if (refused.empty()) {
        if (auto swap = firstSwappedPin(subject.library, plugin)) {
            const PinDescription& pin = plugin.pins[static_cast<size_t>(swap->index)];
            found.push_back({swap->line, "pin " + std::to_string(pin.index) + " \"" + pin.name + "\" " + swap->cause});
        }
        return;
    }
    // A shift accounts for the refusals, so only that pin is reported, with how many described
    // pins were accepted, as in "registers 3 of the 4 described pins".
    if (auto shift = firstShiftedPin(subject.library, plugin, registered)) {
        const PinDescription& pin = plugin.pins[static_cast<size_t>(shift->index)];
        found.push_back({shift->line, "pin " + std::to_string(pin.index) + " \"" + pin.name + "\" " + shift->cause + " (" + what + " registers " + std::to_string(registered) +
                                          " of the " + std::to_string(plugin.pins.size()) + " described pins)"});
        return;
    }
    // No shift found: each refused pin is reported at its own line.
    found.insert(found.end(), refused.begin(), refused.end());
}

} // namespace pmhost
