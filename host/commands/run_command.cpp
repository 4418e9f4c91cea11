#include "commands/run_command.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <cstdlib>
#include <iomanip>
#include <map>

#include "audio/run_bounds.h"
#include "core/host_error.h"
#include "core/text.h"
#include "description/described_module.h"
#include "description/pin_description.h"
#include "description/pin_value_text.h"
#include "engine/engine.h"
#include "engine/event_log.h"
#include "io/test_signal.h"
#include "patch/patch.h"
#include "patch/patch_values.h"

namespace pmhost {

namespace {

double number(const std::string& text, const std::string& context)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v))
        throw HostError(context + ": \"" + text + "\" is not a number");
    return v;
}

struct Signal {
    int32_t pin = 0;
    io::TestSignal signal;
};

Signal parseSignal(const PluginDescription& plugin, const std::string& text)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw HostError("signal \"" + text + "\": expected name=sine:FREQUENCY[:AMPLITUDE], name=noise[:AMPLITUDE[:SEED]], "
                        "name=dc:VALUE or name=impulse[:SAMPLE[:AMPLITUDE]]");
    const std::string name = text.substr(0, equals);
    const PinDescription* pin = plugin.findPin(name);
    if (!pin || pin->type != PinType::Audio || pin->direction != PinDirection::In)
        throw HostError("signal \"" + text + "\": \"" + name + "\" is not an audio input of \"" +
                        plugin.identifier + "\"");
    return Signal{pin->index, io::parseTestSignal(std::string_view(text).substr(equals + 1))};
}

// One timed event, in samples from the start.
struct TimedEvent {
    int64_t time = 0;
    int32_t pin = 0;
    bool midi = false;
    std::vector<uint8_t> bytes;
};

TimedEvent parseEventText(const PluginDescription& plugin, const std::string& text, int64_t frames,
                          std::ostream& out)
{
    const std::string context = "event \"" + text + "\"";
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw HostError(context + ": expected TIME:name=value");
    const double time = number(text.substr(0, colon), context);
    if (time < 0 || time >= double(frames) || time != std::floor(time))
        throw HostError(context + ": the time must be a whole sample from 0 to " + std::to_string(frames - 1));
    const std::string assignment = text.substr(colon + 1);
    const size_t equals = assignment.find('=');
    const PinDescription* pin = equals == std::string::npos ? nullptr : plugin.findPin(assignment.substr(0, equals));
    if (pin && pin->type == PinType::Midi) {
        if (pin->direction != PinDirection::In)
            throw HostError(context + ": \"" + pin->name + "\" is an output");
        const std::string value = assignment.substr(equals + 1);
        if (value.rfind("midi:", 0) != 0)
            throw HostError(context + ": a MIDI pin takes midi:BYTES");
        try {
            return {int64_t(time), pin->index, true, midiBytesFromText(value.substr(5))};
        } catch (const std::exception& e) {
            throw HostError(context + ": " + e.what());
        }
    }
    const PinAssignment a = parsePinAssignment(plugin, assignment);
    if (a.pin->direction != PinDirection::In)
        throw HostError(context + ": \"" + a.pin->name + "\" is an output");
    if (const std::string note = outsideDescribedRange(*a.pin, a.bytes); !note.empty())
        out << "note: " << context << ": " << note << "\n";
    return {int64_t(time), a.pin->index, false, a.bytes};
}

} // namespace

void runProcessor(const RunRequest& request, std::ostream& out)
{
    checkRunBounds(request.frames, request.blockSize, request.sampleRate);

    Patch patch = oneInstancePatch(request.module, PluginKind::Processor, request.identifier, "processor");
    checkDescribedModule(*patch.modules[0].loaded);
    patch.settings.sampleRate = request.sampleRate;
    patch.settings.blockSize = request.blockSize;
    const PluginDescription& plugin = *patch.instances[0].plugin;

    std::vector<Signal> signals;
    for (const std::string& text : request.signals)
        signals.push_back(parseSignal(plugin, text));
    std::vector<TimedEvent> events;
    for (const std::string& text : request.events)
        events.push_back(parseEventText(plugin, text, request.frames, out));
    std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) { return a.time < b.time; });

    PlainValueQueue none, unused;
    EventLog log(patch);
    EngineOptions options;
    options.maxBlockSize = request.blockSize;
    options.sampleRate = request.sampleRate;
    options.checkSettledClaims = request.check;
    Engine engine(patch, options, none, unused, &log);
    // Audio inputs stream when a signal that changes feeds them, as in a patch; a dc signal and
    // no signal leave them settled.
    std::vector<std::pair<int32_t, io::SignalGenerator>> generators;
    for (const Signal& s : signals)
        generators.emplace_back(engine.addExternalInput({0, s.pin}, s.signal.kind != io::TestSignal::Kind::dc),
                                io::SignalGenerator(s.signal, request.sampleRate));

    // Where each audio output carried signal, as runs of samples [start, end), the first
    // kRangesShown kept and the rest only counted; and what the processor sent.
    constexpr size_t kRangesShown = 8;
    struct Activity {
        std::vector<std::pair<int64_t, int64_t>> runs;
        int64_t more = 0;
        int64_t lastEnd = -1;
    };
    std::map<int32_t, Activity> activity;
    std::map<int32_t, float> peaks;
    // What the processor sent: the first kSentShown lines, then how many more.
    std::ostringstream sent;
    constexpr int64_t kSentShown = 64;
    int64_t sentCount = 0;
    size_t nextEvent = 0;
    int64_t position = 0;
    RunProgress progress(request.frames, request.progress);
    while (position < request.frames) {
        progress.update(position);
        const int32_t frames = int32_t(std::min<int64_t>(request.blockSize, request.frames - position));
        for (auto& [input, generator] : generators)
            generator.fill(engine.externalInput(input).data(), frames);
        for (; nextEvent < events.size() && events[nextEvent].time < position + frames; ++nextEvent) {
            const TimedEvent& e = events[nextEvent];
            engine.queueMessage({0, e.pin}, int32_t(e.time - position), e.midi, e.bytes.data(), int32_t(e.bytes.size()));
        }
        engine.process(frames);
        for (const PinDescription& pin : plugin.pins) {
            if (pin.type != PinType::Audio || pin.direction != PinDirection::Out)
                continue;
            const auto buffer = engine.output({0, pin.index});
            Activity& a = activity[pin.index];
            float& peak = peaks[pin.index];
            for (int32_t i = 0; i < frames; ++i) {
                const float v = std::fabs(buffer[size_t(i)]);
                peak = std::max(peak, v);
                if (v == 0.0f)
                    continue;
                const int64_t at = position + i;
                if (a.lastEnd == at) {
                    if (a.more == 0)
                        a.runs.back().second = at + 1;
                } else if (a.runs.size() < kRangesShown) {
                    a.runs.push_back({at, at + 1});
                } else {
                    ++a.more;
                }
                a.lastEnd = at + 1;
            }
        }
        for (const LogEntry& e : log.entries()) {
            if (e.from.instance != 0 || e.kind == LogKind::Streaming)
                continue;
            if (++sentCount <= kSentShown)
                sent << "  sample " << e.sample << ": " << printable(plugin.pins[size_t(e.from.pin)].name) << " = "
                     << printable(log.valueText(e)) << "\n";
        }
        log.clear();
        position += frames;
    }

    out << "ran processor \"" << printable(plugin.identifier) << "\" of "
        << printable(request.module.filename().string()) << ": " << request.frames << " samples in blocks of "
        << request.blockSize << ", " << engine.processCalls(0) << " process calls, " << engine.allocations()
        << " heap allocations inside process\n" << sent.str();
    if (sentCount > kSentShown)
        out << "  ... " << (sentCount - kSentShown) << " more " << (sentCount - kSentShown == 1 ? "value" : "values")
            << " sent\n";
    for (const auto& [index, a] : activity) {
        const auto& runs = a.runs;
        out << "  " << printable(plugin.pins[size_t(index)].name) << ": ";
        if (runs.empty()) {
            out << "silent\n";
            continue;
        }
        out << "signal at samples";
        for (size_t i = 0; i < runs.size(); ++i)
            out << (i ? "," : "") << " " << runs[i].first << "-" << runs[i].second - 1;
        if (a.more > 0)
            out << " ... " << a.more << " more";
        out << " (peak " << std::setprecision(3) << peaks[index] << ")\n";
    }
    if (engine.sleepRequests(0) > 0)
        out << "  asked to sleep " << engine.sleepRequests(0) << " times\n";
    for (const std::string& line : engine.brokenSettledClaims())
        out << "  check: " << printable(line) << "\n";
}

} // namespace pmhost
