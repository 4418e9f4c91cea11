#include "commands/run_command.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <optional>

#include "description/described_module.h"
#include "core/host_error.h"
#include "core/module_library.h"
#include "description/pin_description.h"
#include "description/pin_value_text.h"
#include "audio/processor_runner.h"
#include "core/text.h"
#include "io/test_signal.h"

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

std::vector<uint8_t> hexBytes(const std::string& text, const std::string& context)
{
    std::vector<uint8_t> bytes;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        size_t used = 0;
        unsigned long v = 0;
        try {
            v = std::stoul(text.substr(i, 2), &used, 16);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != 2 || v > 0xFF)
            throw HostError(context + ": MIDI bytes are written as two hexadecimal digits each");
        bytes.push_back(static_cast<uint8_t>(v));
        i += 2;
    }
    if (bytes.empty())
        throw HostError(context + ": no MIDI bytes");
    return bytes;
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

void queueEventText(ProcessorRunner& runner, const PluginDescription& plugin, const std::string& text,
                    int64_t frames)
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
        runner.queueMidi(int64_t(time), pin->index, hexBytes(value.substr(5), context));
        return;
    }
    const PinAssignment a = parsePinAssignment(plugin, assignment);
    if (a.pin->direction != PinDirection::In)
        throw HostError(context + ": \"" + a.pin->name + "\" is an output");
    runner.queueValue(int64_t(time), a.pin->index, a.bytes);
}

std::string describeValue(const PinDescription& pin, const std::vector<uint8_t>& bytes)
{
    std::ostringstream s;
    if (pin.type == PinType::Bool && bytes.size() == 1) {
        s << (bytes[0] ? "true" : "false");
    } else if (pin.type == PinType::Int && bytes.size() == 4) {
        int32_t v;
        std::memcpy(&v, bytes.data(), 4);
        s << v;
    } else if (pin.type == PinType::Float && bytes.size() == 4) {
        float v;
        std::memcpy(&v, bytes.data(), 4);
        s << v;
    } else {
        s << std::hex << std::uppercase << std::setfill('0');
        for (size_t i = 0; i < bytes.size(); ++i)
            s << (i ? " " : "") << std::setw(2) << int(bytes[i]);
    }
    return s.str();
}

} // namespace

void runProcessor(const RunRequest& request, std::ostream& out)
{
    if (request.blockSize < 1 || request.blockSize > 65536)
        throw HostError("block size " + std::to_string(request.blockSize) + " is outside 1 to 65536");
    if (request.frames < 0)
        throw HostError("the sample count cannot be negative");

    const DescribedModule module = loadDescribedModule(request.module);
    const PluginDescription& plugin = module.pick(PluginKind::Processor, request.identifier);

    std::vector<Signal> signals;
    std::vector<io::SignalGenerator> generators;
    for (const std::string& text : request.signals) {
        signals.push_back(parseSignal(plugin, text));
        generators.emplace_back(signals.back().signal, request.sampleRate);
    }

    // Audio inputs stream when a signal feeds them; the others are settled.
    std::vector<RunnerPin> pins = runnerPins(plugin, false);
    for (const Signal& s : signals)
        pins[size_t(s.pin)].initialStreaming = true;
    RunnerOptions options;
    options.maxBlockSize = request.blockSize;
    ProcessorRunner runner(*module.library, widen(plugin.identifier), std::move(pins), options);
    for (const std::string& text : request.events)
        queueEventText(runner, plugin, text, request.frames);

    // Where each audio output carried signal, as runs of samples [start, end).
    std::map<int32_t, std::vector<std::pair<int64_t, int64_t>>> activity;
    std::map<int32_t, float> peaks;
    int64_t position = 0;
    while (position < request.frames) {
        const int32_t frames = int32_t(std::min<int64_t>(request.blockSize, request.frames - position));
        for (size_t n = 0; n < signals.size(); ++n)
            generators[n].fill(runner.buffer(signals[n].pin).data(), frames);
        runner.runBlock(frames);
        for (const PinDescription& pin : plugin.pins) {
            if (pin.type != PinType::Audio || pin.direction != PinDirection::Out)
                continue;
            auto buffer = runner.buffer(pin.index);
            auto& runs = activity[pin.index];
            float& peak = peaks[pin.index];
            for (int32_t i = 0; i < frames; ++i) {
                const float v = std::fabs(buffer[size_t(i)]);
                peak = std::max(peak, v);
                if (v == 0.0f)
                    continue;
                const int64_t at = position + i;
                if (!runs.empty() && runs.back().second == at)
                    runs.back().second = at + 1;
                else
                    runs.push_back({at, at + 1});
            }
        }
        position += frames;
    }

    out << "ran processor \"" << plugin.identifier << "\" of " << request.module.filename().string()
        << ": " << request.frames << " samples in blocks of " << request.blockSize << ", "
        << runner.processCalls() << " process calls, " << runner.allocationsInProcess()
        << " heap allocations inside process\n";
    for (const PinValueRecord& r : runner.host().pinValues()) {
        const PinDescription* pin = r.pin >= 0 && size_t(r.pin) < plugin.pins.size() ? &plugin.pins[size_t(r.pin)] : nullptr;
        out << "  sample " << r.block * request.blockSize + r.offset << ": " << (pin ? pin->name : "pin " + std::to_string(r.pin))
            << " = " << (pin ? describeValue(*pin, r.bytes) : std::to_string(r.bytes.size()) + " bytes") << "\n";
    }
    for (const auto& [index, runs] : activity) {
        out << "  " << plugin.pins[size_t(index)].name << ": ";
        if (runs.empty()) {
            out << "silent\n";
            continue;
        }
        out << "signal at samples";
        for (size_t i = 0; i < runs.size(); ++i)
            out << (i ? "," : "") << " " << runs[i].first << "-" << runs[i].second - 1;
        out << " (peak " << std::setprecision(3) << peaks[index] << ")\n";
    }
    if (!runner.host().sleepRequests().empty())
        out << "  asked to sleep " << runner.host().sleepRequests().size() << " times\n";
}

} // namespace pmhost
