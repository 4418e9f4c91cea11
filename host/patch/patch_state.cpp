/*
 * Turns a patch's pin values into the text of a state file and back, and puts read values at the
 * patch's start. stateText and writeState go from StateValue to TOML; readState parses a file with
 * toml++ and checks each key against the patch's instances and pin descriptions; applyState turns
 * the values into sample-0 messages and panel actions. The raw bytes are read and written through
 * pinValueFromRaw and rawPinValue, so a value read from a file has the same bytes that a pin of
 * that type holds.
 */
#include "patch/patch_state.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdio>

#include "core/file_reading.h"
#include "core/host_error.h"
#include "core/replacing_file.h"
#include "core/text.h"
#include "patch/patch_reader.h"

namespace pmhost {

namespace {

// A state is a few values: a file far larger is not one.
constexpr uint64_t kStateFileLimit = 1024 * 1024;

SourcePlace placeOf(const toml::node& node)
{
    const toml::source_region& r = node.source();
    // toml++ source positions are one-based line and column, kept as they are for PatchError.
    return {static_cast<int>(r.begin.line), static_cast<int>(r.begin.column)};
}

// Text in TOML's double quotes.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The value as TOML writes it, for raw bytes of `type`; empty for bytes that are not of it.
std::string valueText(PinType type, const std::vector<uint8_t>& bytes)
{
    const PinValue v = pinValueFromRaw(type, bytes.data(), bytes.size());
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "true" : "false";
    if (const auto* i = std::get_if<int32_t>(&v))
        return std::to_string(*i);
    if (const auto* f = std::get_if<float>(&v)) {
        if (!std::isfinite(*f))
            return {};
        // The float's shortest text, which reads back as the same float: 0.19, not 0.189999998.
        char text[32];
        // to_chars without a precision gives the shortest text that reads back as the same float.
        std::string out(text, std::to_chars(text, text + sizeof text, *f).ptr);
        // A whole value such as 3 becomes "3.0", so that TOML reads it as a float and not as an
        // integer.
        if (out.find_first_of(".e") == std::string::npos)
            out += ".0";
        return out;
    }
    if (const auto* t = std::get_if<std::u16string>(&v))
        return quoted(narrow(*t));
    // A text pin with no bytes is the empty text. Any other value that matches no branch yields
    // "", so stateText skips it.
    return type == PinType::Text && bytes.empty() ? "\"\"" : "";
}

// "an int pin", "a float pin".
std::string pinOfType(PinType type)
{
    const std::string name = pinTypeName(type);
    // A type name starting with 'a' or 'i' takes "an": "int" gives "an int pin".
    return (name[0] == 'a' || name[0] == 'i' ? "an " : "a ") + name + " pin";
}

} // namespace

std::string stateText(const Patch& patch, const std::vector<StateValue>& values)
{
    // A later value of a pin replaces an earlier one, in the earlier one's place.
    std::vector<std::pair<std::string, std::string>> lines;
    for (const StateValue& v : values) {
        // Values naming an instance outside the patch are dropped and not reported.
        if (v.pin.instance < 0 || static_cast<size_t>(v.pin.instance) >= patch.instances.size())
            continue;
        const PatchInstance& inst = patch.instances[static_cast<size_t>(v.pin.instance)];
        const std::string text = valueText(inst.pin(v.pin.pin).type, v.bytes);
        if (text.empty())
            continue;
        const std::string key = quoted(patch.pinName(v.pin));
        // The search is linear, and a repeated key keeps its first place: a=1, b=2, a=3 is written
        // as a=3, b=2.
        const auto same = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == key; });
        if (same != lines.end())
            same->second = text;
        else
            lines.emplace_back(key, text);
    }
    std::string out = "# Values set while playing " + patch.file.filename().string() +
                      " (pmhost play --save-state); --state applies them.\n[values]\n";
    for (const auto& [key, value] : lines)
        out += key + " = " + value + "\n";
    return out;
}

std::vector<StateValue> readState(const Patch& patch, const std::filesystem::path& file)
{
    // Any file over kStateFileLimit (1 MiB), or one that cannot be read, is refused before it is
    // read.
    if (const std::string why = unreadableReason(file, kStateFileLimit); !why.empty())
        throw PatchError(file, {}, why);
    std::string text;
    try {
        text = readWholeFile(file, kStateFileLimit, "the state");
    } catch (const HostError& e) {
        // Cuts off the path plus two characters (the leading "path: ") so that PatchError does not
        // name the file twice.
        throw PatchError(file, {}, std::string(e.what()).substr(file.string().size() + 2));
    }
    toml::table root;
    try {
        root = toml::parse(text, file.string());
    } catch (const toml::parse_error& e) {
        throw PatchError(file, {static_cast<int>(e.source().begin.line), static_cast<int>(e.source().begin.column)},
                         std::string(e.description()));
    }
    // Any top-level key but "values" is refused, at that key's place.
    for (auto&& [key, node] : root)
        if (key.str() != "values")
            throw PatchError(file, placeOf(node), "unknown key \"" + std::string(key.str()) +
                                                      "\" (a state holds one table, [values])");
    const toml::table* table = root["values"].as_table();
    // A file without [values] is an empty state, not an error.
    if (!root.contains("values"))
        return {};
    if (!table)
        throw PatchError(file, placeOf(*root.get("values")), "\"values\" is not a table");

    // In the file's order: the first that does not match is the one reported.
    std::vector<std::pair<std::string, const toml::node*>> entries;
    for (auto&& [key, node] : *table)
        entries.emplace_back(std::string(key.str()), &node);
    // toml++ tables iterate in key order, so the entries are sorted by their place in the source
    // to restore the file's order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const SourcePlace pa = placeOf(*a.second), pb = placeOf(*b.second);
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });

    std::vector<StateValue> values;
    for (const auto& entry : entries) {
        const std::string& key = entry.first;
        const auto& node = entry.second;
        const SourcePlace place = placeOf(*node);
        // refuse always throws, so every check below stops at the first mismatch.
        const auto refuse = [&](const std::string& why) {
            throw PatchError(file, place, "\"" + key + "\" " + why + ": the state was saved from another patch?");
        };
        // Only the first dot splits the key, so "a.b.c" looks for pin "b.c" of instance "a".
        const size_t dot = key.find('.');
        if (dot == std::string::npos)
            refuse("names no pin (\"instance.pin\")");
        const int32_t instance = patch.findInstance(key.substr(0, dot));
        if (instance < 0)
            refuse("names no instance of this patch");
        const PatchInstance& inst = patch.instances[static_cast<size_t>(instance)];
        const PinDescription* pin = inst.plugin->findPin(key.substr(dot + 1));
        if (!pin)
            refuse("names no pin of " + inst.name + " (class \"" + inst.plugin->identifier + "\")");
        if (pin->type == PinType::Audio || pin->type == PinType::Midi)
            refuse("is " + pinOfType(pin->type) + ", which holds no value");
        // Panel pins are accepted in either direction; of a processor, only inputs are.
        if (!inst.isPanel() && pin->direction != PinDirection::In)
            refuse("is an output of the processor");
        std::vector<uint8_t> bytes;
        switch (pin->type) {
        case PinType::Bool:
            // Only a TOML boolean counts as a bool.
            if (const auto b = node->value<bool>(); b && node->is_boolean())
                bytes = rawPinValue(*b);
            break;
        case PinType::Int:
            // Integers outside int32 leave the bytes empty: 3000000000 is refused below.
            if (const auto i = node->as_integer();
                i && i->get() >= std::numeric_limits<int32_t>::min() && i->get() <= std::numeric_limits<int32_t>::max())
                bytes = rawPinValue(static_cast<int32_t>(i->get()));
            break;
        case PinType::Float:
            // A float pin also takes an integer (250 becomes 250.0f). NaN, infinities and
            // magnitudes above the float maximum (1e39, say) are refused.
            if (node->is_floating_point() || node->is_integer()) {
                const double d = node->value<double>().value_or(0.0);
                if (std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max())
                    bytes = rawPinValue(static_cast<float>(d));
            }
            break;
        // Audio and MIDI pins were refused above, so every other type is read as text.
        default:
            if (const auto* s = node->as_string()) {
                bytes = rawPinValue(widen(s->get()));
            } else {
                refuse("is a text pin, and its value is not text");
            }
            break;
        }
        // An empty text may have no bytes, so empty bytes mean a mismatch only for the other
        // types.
        if (bytes.empty() && pin->type != PinType::Text)
            refuse("is " + pinOfType(pin->type) + ", and its value is not one");
        values.push_back({{instance, pin->index}, std::move(bytes)});
    }
    return values;
}

void applyState(Patch& patch, const std::vector<StateValue>& values)
{
    const int32_t rate = patch.settings.sampleRate;
    // Items timed at or before sample 0 count as the patch's own start values; the new ones go
    // after them.
    const auto atStart = [rate](const auto& item) { return item.time.sampleAt(rate, rate) <= 0; };
    const auto firstLater = [&](auto& list) {
        return std::find_if_not(list.begin(), list.end(), atStart) - list.begin();
    };
    std::vector<TimedMessage> messages;
    std::vector<PanelAction> actions;
    // Each panel pin set becomes a SetPin action at sample 0.
    const auto setPanelPin = [&](PinRef pin, const std::vector<uint8_t>& bytes) {
        PanelAction a;
        a.time = PatchTime::ofSample(0);
        a.instance = pin.instance;
        a.kind = PanelAction::Kind::SetPin;
        a.pin = pin.pin;
        a.bytes = bytes;
        actions.push_back(std::move(a));
    };
    for (const StateValue& v : values) {
        const PatchInstance& inst = patch.instances[static_cast<size_t>(v.pin.instance)];
        if (!inst.isPanel()) {
            // A processor input gets its value as a message timed at sample 0.
            messages.push_back({PatchTime::ofSample(0), v.pin, false, v.bytes, {}});
            continue;
        }
        setPanelPin(v.pin, v.bytes);
        // What the panel sent goes on as it would have.
        if (inst.pin(v.pin.pin).direction != PinDirection::Out)
            continue;
        for (const PatchConnection& c : patch.connections) {
            if (!(c.from == v.pin))
                continue;
            if (patch.instances[static_cast<size_t>(c.to.instance)].isPanel())
                setPanelPin(c.to, v.bytes);
            else
                messages.push_back({PatchTime::ofSample(0), c.to, false, v.bytes, {}});
        }
    }
    // The new items are inserted before the first later item, in the order of `values`.
    patch.messages.insert(patch.messages.begin() + firstLater(patch.messages), messages.begin(), messages.end());
    patch.actions.insert(patch.actions.begin() + firstLater(patch.actions), actions.begin(), actions.end());
}

void writeState(const Patch& patch, const std::vector<StateValue>& values, const std::filesystem::path& file)
{
    const std::string text = stateText(patch, values);
    // commit is reached only after every byte has been written; a short write throws before it.
    ReplacingFile out(file);
    if (std::fwrite(text.data(), 1, text.size(), out.stream()) != text.size())
        throw HostError(file.string() + ": cannot write the state");
    out.commit();
}

} // namespace pmhost
