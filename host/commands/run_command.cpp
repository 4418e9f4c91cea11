/*
 * Runs one processor offline for a fixed number of samples and prints what it did. RunCommand
 * binds options to a RunRequest; run adds the module path and the progress stream and calls
 * runProcessor. That parses the --signal and --event texts against the processor's description,
 * then loops block by block: generators fill external audio inputs, due events are queued at their
 * offset in the block, the engine processes, and SignalRuns and SentValues collect output activity
 * and logged values. A summary of call and allocation counts precedes the collected lines.
 */
#include "commands/run_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <span>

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

// Accepts a number only when strtod uses the whole text and the result is finite: "1e3" gives
// 1000, while "", "5x" and "inf" are refused with the context in the message.
double number(const std::string& text, const std::string& context)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v))
        throw HostError(context + ": \"" + text + "\" is not a number");
    return v;
}

// One --signal: the audio input it feeds, by pin index, and the parsed test signal.
struct Signal {
    int32_t pin = 0;
    io::TestSignal signal;
};

// The text before the first '=' names the pin, which must be an audio input of this processor; the
// rest goes to parseTestSignal, which refuses a bad signal text itself.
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
    // Sample index from the start of the run; the block loop turns it into an offset within the
    // block that contains it.
    int64_t time = 0;
    int32_t pin = 0;
    // Chooses how the bytes are queued: as a MIDI message or as a control value.
    bool midi = false;
    std::vector<uint8_t> bytes;
};

// Parses "TIME:name=value". TIME must be a whole sample inside the run: with frames 48000 it
// ranges 0 to 47999, so "48000:..." and "1.5:..." are refused. MIDI pins take midi:BYTES; any
// other pin goes through parsePinAssignment, and a value outside the described range only prints a
// note.
TimedEvent parseEventText(const PluginDescription& plugin, const std::string& text, int64_t frames,
                          std::ostream& out)
{
    const std::string context = "event \"" + text + "\"";
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw HostError(context + ": expected TIME:name=value");
    const double time = number(text.substr(0, colon), context);
    // The floor comparison refuses fractions while still allowing forms such as "1e2" for sample
    // 100.
    if (time < 0 || time >= double(frames) || time != std::floor(time))
        throw HostError(context + ": the time must be a whole sample from 0 to " + std::to_string(frames - 1));
    const std::string assignment = text.substr(colon + 1);
    const size_t equals = assignment.find('=');
    // The pin is looked up here only to spot a MIDI pin; with no '=' the text falls through to
    // parsePinAssignment unchanged.
    const PinDescription* pin = equals == std::string::npos ? nullptr : plugin.findPin(assignment.substr(0, equals));
    if (pin && pin->type == PinType::Midi) {
        if (pin->direction != PinDirection::In)
            throw HostError(context + ": \"" + pin->name + "\" is an output");
        const std::string value = assignment.substr(equals + 1);
        // rfind at 0 checks for the prefix; substr(5) below skips exactly "midi:".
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
    // Out-of-range values are still sent, so the processor's response to them can be observed; the
    // note goes to the same output as the report.
    if (const std::string note = outsideDescribedRange(*a.pin, a.bytes); !note.empty())
        out << "note: " << context << ": " << note << "\n";
    return {int64_t(time), a.pin->index, false, a.bytes};
}

// Where one audio output carried signal, as runs of samples [start, end): the first kShown kept
// and the rest only counted; and its peak.
class SignalRuns {
public:
    // Every sample counts towards the peak, zero or not. A nonzero sample right after the previous
    // nonzero one (lastEnd_ equal to its position) extends the current run; otherwise it starts a
    // new kept run while fewer than kShown exist, else it is counted in more_. Positions carry
    // over blocks, so a run can span blocks. Example: nonzero samples 0 to 99 and 200 to 299 give
    // runs (0, 100) and (200, 300).
    void add(std::span<const float> samples, int64_t position)
    {
        for (size_t i = 0; i < samples.size(); ++i) {
            const float v = std::fabs(samples[i]);
            peak_ = std::max(peak_, v);
            if (v == 0.0f)
                continue;
            const int64_t at = position + int64_t(i);
            // Once more_ is above zero the current run is one only counted, so extending it
            // changes nothing and it counts once.
            if (lastEnd_ == at) {
                if (more_ == 0)
                    runs_.back().second = at + 1;
            } else if (runs_.size() < kShown) {
                runs_.push_back({at, at + 1});
            } else {
                ++more_;
            }
            lastEnd_ = at + 1;
        }
    }

    // "  name: silent" or "  name: signal at samples 0-99, 200-299 ... 3 more (peak 0.5)".
    void print(const std::string& name, std::ostream& out) const
    {
        out << "  " << printable(name) << ": ";
        if (runs_.empty()) {
            out << "silent\n";
            return;
        }
        out << "signal at samples";
        for (size_t i = 0; i < runs_.size(); ++i)
            out << (i ? "," : "") << " " << runs_[i].first << "-" << runs_[i].second - 1;
        if (more_ > 0)
            out << " ... " << more_ << " more";
        out << " (peak " << std::setprecision(3) << peak_ << ")\n";
    }

private:
    static constexpr size_t kShown = 8;
    std::vector<std::pair<int64_t, int64_t>> runs_;
    int64_t more_ = 0;
    // Starts at -1 so a nonzero sample at position 0 never counts as a continuation.
    int64_t lastEnd_ = -1;
    float peak_ = 0.0f;
};

// What the processor sent: the first kShown lines, then how many more.
class SentValues {
public:
    // Takes the processor's entries from `log` and clears it.
    void take(EventLog& log, const PluginDescription& plugin)
    {
        // Only entries from instance 0, the processor under test, and not of the Streaming kind
        // are reported; all of them are counted, but text is kept only for the first kShown.
        for (const LogEntry& e : log.entries()) {
            if (e.from.instance != 0 || e.kind == LogKind::Streaming)
                continue;
            if (++count_ <= kShown)
                lines_ << "  sample " << e.sample << ": " << printable(plugin.pins[size_t(e.from.pin)].name) << " = "
                       << printable(log.valueText(e)) << "\n";
        }
        // Cleared after each block so the next take sees only that block's entries.
        log.clear();
    }

    void print(std::ostream& out) const
    {
        out << lines_.str();
        // Example: 70 values sent prints 64 lines, then "... 6 more values sent"; exactly 65 says
        // "value".
        if (count_ > kShown)
            out << "  ... " << (count_ - kShown) << " more " << (count_ - kShown == 1 ? "value" : "values") << " sent\n";
    }

private:
    static constexpr int64_t kShown = 64;
    std::ostringstream lines_;
    int64_t count_ = 0;
};

} // namespace

void runProcessor(const RunRequest& request, std::ostream& out)
{
    // Frames, block size and rate are checked before any module is loaded.
    checkRunBounds(request.frames, request.blockSize, request.sampleRate);

    Patch patch = oneInstancePatch(request.module, PluginKind::Processor, request.identifier, "processor");
    // The described module is checked before the run; a failure there stops the command before any
    // block is processed.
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
    // Stable, so events at the same sample keep their command-line order when queued.
    std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) { return a.time < b.time; });

    // Both queues are left empty: nothing outside the engine sends or reads pin values in an
    // offline run.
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
    // The second argument decides whether the input streams: every signal kind but dc does, as the
    // comment above says. Each generator keeps the index addExternalInput returned.
    for (const Signal& s : signals)
        generators.emplace_back(engine.addExternalInput({0, s.pin}, s.signal.kind != io::TestSignal::Kind::dc),
                                io::SignalGenerator(s.signal, request.sampleRate));

    std::map<int32_t, SignalRuns> activity;  // per audio output
    SentValues sent;
    size_t nextEvent = 0;
    int64_t position = 0;
    RunProgress progress(request.frames, request.progress);
    while (position < request.frames) {
        progress.update(position);
        // The last block is cut to what remains: 1000 frames in blocks of 256 run as 256, 256, 256
        // and 232.
        const int32_t frames = int32_t(std::min<int64_t>(request.blockSize, request.frames - position));
        for (auto& [input, generator] : generators)
            generator.fill(engine.externalInput(input).data(), frames);
        // Queues every event whose time falls inside this block at its offset from the block
        // start. Example: blocks of 256, an event at 300 is queued in the block at position 256
        // with offset 44. Events were sorted, so the loop stops at the first later one.
        for (; nextEvent < events.size() && events[nextEvent].time < position + frames; ++nextEvent) {
            const TimedEvent& e = events[nextEvent];
            engine.queueMessage({0, e.pin}, int32_t(e.time - position), e.midi, e.bytes.data(), int32_t(e.bytes.size()));
        }
        engine.process(frames);
        // Only audio outputs are tracked; the map keeps them in pin-index order for the report.
        for (const PinDescription& pin : plugin.pins)
            if (pin.type == PinType::Audio && pin.direction == PinDirection::Out)
                activity[pin.index].add(engine.output({0, pin.index}), position);
        // Done after each block so the log holds only one block's entries at a time.
        sent.take(log, plugin);
        position += frames;
    }

    // The summary comes first, then sent values, then each audio output's activity, then sleep
    // requests and broken settled claims if any.
    out << "ran processor \"" << printable(plugin.identifier) << "\" of "
        << printable(request.module.filename().string()) << ": " << request.frames << " samples in blocks of "
        << request.blockSize << ", " << engine.processCalls(0) << " process calls, " << engine.allocations()
        << " heap allocations inside process\n";
    sent.print(out);
    for (const auto& [index, runs] : activity)
        runs.print(plugin.pins[size_t(index)].name, out);
    // Printed only when the processor asked to sleep at least once.
    if (engine.sleepRequests(0) > 0)
        out << "  asked to sleep " << engine.sleepRequests(0) << " times\n";
    for (const std::string& line : engine.brokenSettledClaims())
        out << "  check: " << printable(line) << "\n";
}

RunCommand::RunCommand(CLI::App& app)
{
    command_ = app.add_subcommand(
        "run", "Run a processor offline in blocks, with timed events and test signals at its "
               "inputs; print the values it sends and where its audio outputs carry signal");
    command_->add_option("module", module_, "Module file (.pmx) with its description beside it")->required();
    command_->add_option("--class", request_.identifier, "Processor class (default: the first the description lists)");
    // capture_default_str puts each request field's starting value into the help text.
    command_->add_option("--frames", request_.frames, "Samples to run (at most 2147483647; a long run reports its progress)")->capture_default_str();
    command_->add_option("--block", request_.blockSize, "Block size in samples")->capture_default_str();
    command_->add_option("--rate", request_.sampleRate, "Sample rate of the test signals, which the processor is told too (1000 to 768000)")->capture_default_str();
    command_->add_option("--event,-e", request_.events,
                         "TIME:PIN=VALUE for a control input, TIME:PIN=midi:90 3C 64 for a MIDI "
                         "input (TIME in samples)");
    command_->add_option("--signal,-s", request_.signals,
                         "PIN=sine:HZ[:AMP] (AMP 0.5 unless given; starts at its peak), PIN=noise[:AMP[:SEED]], PIN=dc:VALUE "
                         "or PIN=impulse[:SAMPLE[:AMP]] for an audio input; it streams unless it is dc, "
                         "as in a patch");
    command_->add_flag("--check", request_.check,
                       "Hold the processor to what it declares: an audio output declared settled that goes on "
                       "changing is named, once per pin");
}

int RunCommand::run(std::ostream& out, std::ostream& err)
{
    request_.module = pathFromUtf8(module_);
    // Progress of a long run goes to the error stream so the report on standard output stays
    // unmixed.
    request_.progress = &err;
    runProcessor(request_, out);
    return 0;
}

} // namespace pmhost
