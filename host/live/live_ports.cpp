#include "live/live_ports.h"

#include <algorithm>

#include <toml++/toml.h>

#include "patch/patch_reader.h"

namespace pmhost {

namespace {

SourcePlace placeOf(const toml::node& node)
{
    const toml::source_position& p = node.source().begin;
    return {static_cast<int>(p.line), static_cast<int>(p.column)};
}

struct ListRule {
    std::string_view key;
    PinDirection direction;
    PinType type;
    const char* what; // "an audio output"
};

class LiveReader {
public:
    LiveReader(const Patch& patch) : patch_(patch) {}

    std::vector<LivePort> readList(const toml::table& live, const ListRule& rule)
    {
        std::vector<LivePort> ports;
        const toml::node* node = live.get(rule.key);
        if (!node)
            return ports;
        const toml::array* list = node->as_array();
        if (!list)
            fail(*node, "\"" + std::string(rule.key) + "\" must be a list of pins such as [\"instance.pin\"]");
        for (const toml::node& item : *list) {
            const std::optional<std::string> text = item.value<std::string>();
            if (!text)
                fail(item, "\"" + std::string(rule.key) + "\" lists pins as texts such as \"instance.pin\"");
            LivePort port{resolve(item, *text, rule), *text};
            for (const LivePort& earlier : ports)
                if (earlier.pin == port.pin)
                    fail(item, "\"" + *text + "\" is listed twice in \"" + std::string(rule.key) + "\"");
            ports.push_back(std::move(port));
        }
        return ports;
    }

    [[noreturn]] void fail(const toml::node& node, const std::string& cause) const
    {
        throw PatchError(patch_.file, placeOf(node), cause);
    }

private:
    PinRef resolve(const toml::node& node, const std::string& text, const ListRule& rule) const
    {
        const size_t dot = text.find('.');
        if (dot == std::string::npos)
            fail(node, "\"" + text + "\": name a pin as \"instance.pin\"");
        const std::string instanceName = text.substr(0, dot);
        const std::string pinName = text.substr(dot + 1);
        const int32_t instance = patch_.findInstance(instanceName);
        if (instance < 0)
            fail(node, "\"" + text + "\": unknown instance \"" + instanceName + "\"");
        const PatchInstance& inst = patch_.instances[static_cast<size_t>(instance)];
        if (inst.isPanel())
            fail(node, "\"" + text + "\": \"" + instanceName + "\" is a panel; live ports belong to processors");
        const PinDescription* pin = inst.plugin->findPin(pinName);
        if (!pin)
            fail(node, "\"" + text + "\": \"" + instanceName + "\" has no pin \"" + pinName + "\"");
        if (pin->direction != rule.direction || pin->type != rule.type)
            fail(node, "\"" + text + "\" is not " + rule.what + ", which \"" + std::string(rule.key) + "\" lists");
        return {instance, pin->index};
    }

    const Patch& patch_;
};

// Every recorded pin, once, as an output to hear.
void addRecordedPins(const Patch& patch, LivePorts& ports)
{
    for (const RecordedOutput& r : patch.outputs)
        for (const PinRef& pin : r.from)
            if (std::none_of(ports.outputs.begin(), ports.outputs.end(), [&](const LivePort& p) { return p.pin == pin; }))
                ports.outputs.push_back({pin, patch.pinName(pin)});
}

} // namespace

LivePorts readLivePorts(std::string_view text, const Patch& patch)
{
    toml::table root;
    try {
        root = toml::parse(text, patch.file.string());
    } catch (const toml::parse_error& e) {
        const toml::source_position& p = e.source().begin;
        throw PatchError(patch.file, {static_cast<int>(p.line), static_cast<int>(p.column)},
                         std::string(e.description()));
    }
    LiveReader reader(patch);
    LivePorts ports;
    if (const toml::node* node = root.get("live")) {
        const toml::table* live = node->as_table();
        if (!live)
            reader.fail(*node, "[live] must be a table");
        for (const auto& [key, value] : *live)
            if (key != "outputs" && key != "inputs" && key != "midi")
                reader.fail(value, "unknown key \"" + std::string(key.str()) + "\" in [live] (known: outputs, inputs, midi)");
        ports.outputs = reader.readList(*live, {"outputs", PinDirection::Out, PinType::Audio, "an audio output"});
        ports.inputs = reader.readList(*live, {"inputs", PinDirection::In, PinType::Audio, "an audio input"});
        ports.midi = reader.readList(*live, {"midi", PinDirection::In, PinType::Midi, "a MIDI input"});
        if (live->get("outputs") == nullptr)
            addRecordedPins(patch, ports);
    } else {
        addRecordedPins(patch, ports);
    }
    if (ports.outputs.empty())
        throw PatchError(patch.file, {},
                         "the patch has no live output: list the audio outputs to hear in [live] outputs = "
                         "[\"instance.pin\", ...], or record some with [[record]] (docs/patches.md)");
    return ports;
}

} // namespace pmhost
