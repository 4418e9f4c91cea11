/*
 * Turns a patch's TOML text into a Patch. readPatchFile checks and reads the file, parsePatch
 * builds a one-use Reader, and Reader::read screens and parses the text with toml++ before walking
 * the top-level tables in a fixed order: settings, modules, instances, written connections, links
 * added from the descriptions, duplicate and source checks, then inputs, events, script steps,
 * recordings and the live ports. The order matters because every later table resolves
 * "instance.pin" names against instances already read. Each check ends the read by throwing a
 * PatchError that carries the file and the line:column of the offending node. Timed MIDI and value
 * messages and panel actions are finally sorted by their sample at the patch's rate.
 */
#include "patch/patch_reader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include <toml++/toml.h>

#include "core/file_reading.h"
#include "core/text.h"
#include "io/midi_file.h"
#include "io/output_plan.h"
#include "io/rate_converter.h"
#include "patch/patch_values.h"
#include "patch/toml_screen.h"

namespace pmhost {

namespace {

// Builds "file:line:column" for error messages, or just the path when the place has no positive
// line: with place {3, 7}, "song.toml" becomes "song.toml:3:7".
std::string where(const std::filesystem::path& file, SourcePlace place)
{
    std::string text = file.string();
    if (place.line > 0) {
        // Appended piece by piece: gcc 12 takes "literal" + std::string for an overlapping copy.
        text += ':';
        text += std::to_string(place.line);
        text += ':';
        text += std::to_string(place.column);
    }
    return text;
}

// toml++ counts lines and columns from 1, so a node's place matches what an editor shows; the
// unsigned values are narrowed to int for SourcePlace.
SourcePlace placeOf(const toml::node& node)
{
    const toml::source_region& r = node.source();
    return {static_cast<int>(r.begin.line), static_cast<int>(r.begin.column)};
}

// Names a node's type in the words the error messages use. The default also covers the date, time
// and date-time kinds a parsed TOML value may have.
const char* typeName(const toml::node& node)
{
    switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "text";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "true or false";
    default: return "a date or time";
    }
}

// The longest a run may last, in seconds, and the sample time that stands for "after any run".
constexpr double kMaxSeconds = 1e9;
// Channels one recorded file may take.
constexpr size_t kMaxRecordChannels = 256;

// Holds the state of one read: the Patch being filled and pointers into the parsed tree that are
// valid only while read() runs, since the tree is a local there. read() moves the patch out, so a
// Reader serves a single call.
class Reader {
public:
    // An empty modules folder falls back to the patch's folder, and an empty ModuleSource falls
    // back to loadEachModule, so callers may leave both out.
    Reader(const std::filesystem::path& file, const std::filesystem::path& folder,
           const std::filesystem::path& modulesFolder, const ModuleSource& modules)
        : file_(file), folder_(folder), modulesFolder_(modulesFolder.empty() ? folder : modulesFolder),
          modules_(modules ? modules : loadEachModule)
    {
        patch_.file = file;
    }

    // Returns the finished Patch or throws PatchError. Each table is read only after what it
    // refers to, and checks that look across connections run once every written connection and
    // described link exists.
    Patch read(std::string_view text)
    {
        // Text the parser cannot be handed is refused first; a fault the parser finds earlier
        // in the text is still the one reported.
        const ScreenedToml screened = screenToml(text);
        if (screened.fault) {
            // Parses just the text before the screened fault: if that part has a parse error of
            // its own, parseToml throws it first; only when it parses cleanly is the screen's
            // fault reported.
            parseToml(screened.fault->before);
            fail(screened.fault->place, screened.fault->cause);
        }
        const toml::table root = parseToml(screened.text);
        // Any other top-level key is refused, so a misspelt table name fails instead of being
        // ignored.
        checkKeys(root, {"settings", "modules", "instance", "connections", "input", "event", "script", "record", "live"},
                  "the patch");
        if (const toml::node* s = root.get("settings"))
            readSettings(table(*s, "settings"));
        const toml::node* modules = root.get("modules");
        if (!modules)
            fail({1, 1}, "the patch has no [modules] table: name at least one module file");
        readModules(table(*modules, "modules"));
        const toml::node* instances = root.get("instance");
        if (!instances)
            fail({1, 1}, "the patch has no [[instance]]: make at least one instance of a module's class");
        // Instances are read in file order, and each one's name must be new, so later tables find
        // them by name through findInstance.
        for (const toml::node& n : array(*instances, "instance"))
            readInstance(table(n, "an [[instance]]"));
        if (const toml::node* c = root.get("connections"))
            for (const toml::node& n : array(*c, "connections"))
                readConnection(n);
        // Runs after every written connection so a described link is skipped where the patch
        // already wires that pin, and before the two checks below so they also see the described
        // links.
        addDescribedLinks();
        checkDuplicateConnections();
        checkSources();
        // Inputs, events and script steps come after the connections; [[input]] is read before
        // [[event]], so their messages share one count against the cap.
        if (const toml::node* i = root.get("input"))
            for (const toml::node& n : array(*i, "input"))
                readInput(table(n, "an [[input]]"));
        if (const toml::node* e = root.get("event"))
            for (const toml::node& n : array(*e, "event"))
                readEvent(table(n, "an [[event]]"));
        if (const toml::node* s = root.get("script"))
            for (const toml::node& n : array(*s, "script"))
                readScript(table(n, "a [[script]] step"));
        if (const toml::node* r = root.get("record"))
            for (const toml::node& n : array(*r, "record"))
                readRecord(table(n, "a [[record]]"));
        if (const toml::node* l = root.get("live"))
            readLive(*l);

        // In order at the patch's own rate; a run at another rate keeps that order where it can
        // (prepared_run.h).
        const int32_t rate = patch_.settings.sampleRate;
        // The sort is stable: messages that land on the same sample keep the order they were read
        // in, so a MIDI file's messages stay ahead of [[event]] messages at that sample.
        std::stable_sort(patch_.messages.begin(), patch_.messages.end(),
                         [rate](const TimedMessage& a, const TimedMessage& b) {
                             return a.time.sampleAt(rate, rate) < b.time.sampleAt(rate, rate);
                         });
        std::stable_sort(patch_.actions.begin(), patch_.actions.end(), [rate](const PanelAction& a, const PanelAction& b) {
            return a.time.sampleAt(rate, rate) < b.time.sampleAt(rate, rate);
        });
        // Moving patch_ out leaves the Reader with an emptied patch, one more reason it serves a
        // single read.
        return std::move(patch_);
    }

private:
    // Uses toml++'s throwing parse; a parse_error is turned into a PatchError at the position
    // toml++ found, with its description as the cause.
    toml::table parseToml(std::string_view text) const
    {
        try {
            return toml::parse(text, file_.string());
        } catch (const toml::parse_error& e) {
            const toml::source_position& p = e.source().begin;
            throw PatchError(file_, {static_cast<int>(p.line), static_cast<int>(p.column)},
                             std::string(e.description()));
        }
    }

    // Every check below relies on fail never returning, so code after a failed check may assume
    // the condition held.
    [[noreturn]] void fail(SourcePlace place, const std::string& cause) const { throw PatchError(file_, place, cause); }
    [[noreturn]] void fail(const toml::node& node, const std::string& cause) const { fail(placeOf(node), cause); }

    // Reports the first unknown key with the list of allowed ones in the order given: a key "rat"
    // in [settings] gives: unknown key "rat" in [settings] (known: rate, block, seconds, tail).
    void checkKeys(const toml::table& t, std::initializer_list<std::string_view> allowed, const std::string& what) const
    {
        for (const auto& [key, value] : t) {
            if (std::find(allowed.begin(), allowed.end(), key.str()) != allowed.end())
                continue;
            std::string list;
            for (std::string_view a : allowed)
                list += (list.empty() ? "" : ", ") + std::string(a);
            fail(value, "unknown key \"" + std::string(key.str()) + "\" in " + what + " (known: " + list + ")");
        }
    }

    // Returns the node as a table or fails at the node; `what` names the place in the message,
    // such as "an [[input]]".
    const toml::table& table(const toml::node& n, const std::string& what) const
    {
        if (!n.is_table())
            fail(n, what + " must be a table, not " + typeName(n));
        return *n.as_table();
    }

    // Same as table() for arrays; the name is quoted because it is always a key of the patch.
    const toml::array& array(const toml::node& n, const std::string& what) const
    {
        if (!n.is_array())
            fail(n, "\"" + what + "\" must be an array, not " + typeName(n));
        return *n.as_array();
    }

    // A missing key has no node of its own, so the failure points at the table that lacks it.
    const toml::node& required(const toml::table& t, std::string_view key, const std::string& what) const
    {
        const toml::node* n = t.get(key);
        if (!n)
            fail(t, what + " needs \"" + std::string(key) + "\"");
        return *n;
    }

    // Fails unless the node is a TOML string; `key` only names it in the message.
    std::string text(const toml::node& n, std::string_view key) const
    {
        if (!n.is_string())
            fail(n, "\"" + std::string(key) + "\" must be text, not " + typeName(n));
        return n.as_string()->get();
    }

    // Both bounds are inclusive: with low 1 and high 65536, 65536 passes and 65537 fails as
    // "outside 1 to 65536".
    int64_t whole(const toml::node& n, std::string_view key, int64_t low, int64_t high) const
    {
        if (!n.is_integer())
            fail(n, "\"" + std::string(key) + "\" must be a whole number, not " + typeName(n));
        const int64_t v = n.as_integer()->get();
        if (v < low || v > high) {
            std::string what = "\"";
            what.append(key).append("\" is ").append(std::to_string(v));
            what.append(", outside ").append(std::to_string(low)).append(" to ").append(std::to_string(high));
            fail(n, what);
        }
        return v;
    }

    // Accepts whole numbers as well, so "seconds = 2" works like 2.0. TOML allows inf and nan as
    // floats, and the isfinite test refuses them.
    double number(const toml::node& n, std::string_view key) const
    {
        if (n.is_integer())
            return static_cast<double>(n.as_integer()->get());
        if (!n.is_floating_point() || !std::isfinite(n.as_floating_point()->get()))
            fail(n, "\"" + std::string(key) + "\" must be a finite number, not " + typeName(n));
        return n.as_floating_point()->get();
    }

    // One rule for each list in [live]: the key, the direction and type every listed pin must
    // have, and the words for the message.
    struct LiveListRule {
        std::string_view key;
        PinDirection direction;
        PinType type;
        const char* what;  // "an audio output"
    };

    // [live]: what `pmhost play` connects to the sound server.
    void readLive(const toml::node& node)
    {
        // Unlike the other tables, [live] names its own message and refuses unknown keys with its
        // own loop.
        const toml::table* live = node.as_table();
        if (!live)
            fail(node, "[live] must be a table");
        for (const auto& [key, value] : *live)
            if (key != "outputs" && key != "inputs" && key != "midi")
                fail(value, "unknown key \"" + std::string(key.str()) + "\" in [live] (known: outputs, inputs, midi)");
        // Each list is read on its own rule; a missing key gives an empty list.
        patch_.live.outputs = readLiveList(*live, {"outputs", PinDirection::Out, PinType::Audio, "an audio output"});
        patch_.live.inputs = readLiveList(*live, {"inputs", PinDirection::In, PinType::Audio, "an audio input"});
        patch_.live.midi = readLiveList(*live, {"midi", PinDirection::In, PinType::Midi, "a MIDI input"});
        // Marks whether "outputs" was written at all, which tells an explicit `outputs = []` apart
        // from a missing list; the other two lists keep no such flag.
        patch_.live.outputsListed = live->get("outputs") != nullptr;
    }

    // Returns the resolved pins in the order listed, each with the text as written. Repeats are
    // compared on the resolved pin, and the scan of earlier entries is quadratic, which suits
    // short lists.
    std::vector<LivePort> readLiveList(const toml::table& live, const LiveListRule& rule) const
    {
        std::vector<LivePort> ports;
        const toml::node* node = live.get(rule.key);
        if (!node)
            return ports;
        const toml::array* list = node->as_array();
        if (!list)
            fail(*node, "\"" + std::string(rule.key) + "\" must be a list of pins such as [\"instance.pin\"]");
        for (const toml::node& item : *list) {
            const std::optional<std::string> written = item.value<std::string>();
            if (!written)
                fail(item, "\"" + std::string(rule.key) + "\" lists pins as texts such as \"instance.pin\"");
            LivePort port{livePin(item, *written, rule), *written};
            for (const LivePort& earlier : ports)
                if (earlier.pin == port.pin)
                    fail(item, "\"" + *written + "\" is listed twice in \"" + std::string(rule.key) + "\"");
            ports.push_back(std::move(port));
        }
        return ports;
    }

    // Splits at the first dot: instance names cannot hold a dot, so the rest, dots included, is
    // the pin name. Panels are refused, as are pins whose direction or type differ from the rule.
    PinRef livePin(const toml::node& node, const std::string& written, const LiveListRule& rule) const
    {
        const size_t dot = written.find('.');
        if (dot == std::string::npos)
            fail(node, "\"" + written + "\": name a pin as \"instance.pin\"");
        const std::string instanceName = written.substr(0, dot);
        const std::string pinName = written.substr(dot + 1);
        const int32_t instance = patch_.findInstance(instanceName);
        if (instance < 0)
            fail(node, "\"" + written + "\": unknown instance \"" + instanceName + "\"");
        const PatchInstance& inst = patch_.instances[static_cast<size_t>(instance)];
        if (inst.isPanel())
            fail(node, "\"" + written + "\": \"" + instanceName + "\" is a panel; live ports belong to processors");
        const PinDescription* pin = inst.plugin->findPin(pinName);
        if (!pin)
            fail(node, "\"" + written + "\": \"" + instanceName + "\" has no pin \"" + pinName + "\"");
        if (pin->direction != rule.direction || pin->type != rule.type)
            fail(node, "\"" + written + "\" is not " + rule.what + ", which \"" + std::string(rule.key) + "\" lists");
        return {instance, pin->index};
    }

    // Only the keys given change patch_.settings; the rest keep the Patch's own defaults. rate
    // must lie in 1000..768000 and block in 1..65536.
    void readSettings(const toml::table& t)
    {
        checkKeys(t, {"rate", "block", "seconds", "tail"}, "[settings]");
        if (const toml::node* n = t.get("rate"))
            patch_.settings.sampleRate = static_cast<int32_t>(whole(*n, "rate", 1000, 768000));
        if (const toml::node* n = t.get("block"))
            patch_.settings.blockSize = static_cast<int32_t>(whole(*n, "block", 1, 65536));
        if (const toml::node* n = t.get("seconds")) {
            const double s = number(*n, "seconds");
            // A run must last some time, so 0 is refused for seconds, while tail may be 0; both
            // cap at kMaxSeconds, printed as 1000000000.
            if (s <= 0 || s > kMaxSeconds)
                fail(*n, "\"seconds\" must lie above 0 and at most " + std::to_string(int64_t(kMaxSeconds)));
            patch_.settings.seconds = s;
        }
        if (const toml::node* n = t.get("tail")) {
            const double s = number(*n, "tail");
            if (s < 0 || s > kMaxSeconds)
                fail(*n, "\"tail\" must lie from 0 to " + std::to_string(int64_t(kMaxSeconds)) + " seconds");
            patch_.settings.tail = s;
        }
    }

    // Each key of [modules] is a module's name and its value a file path relative to
    // modulesFolder_. Anything the loader throws becomes a PatchError at that value, so a bad
    // module file is reported where the patch names it.
    void readModules(const toml::table& t)
    {
        if (t.empty())
            fail(t, "[modules] names no module file");
        for (const auto& [key, value] : t) {
            PatchModule m;
            m.name = std::string(key.str());
            m.file = modulesFolder_ / pathFromUtf8(text(value, m.name));
            try {
                m.loaded = modules_(m.file);
            } catch (const std::exception& e) {
                fail(value, "module \"" + m.name + "\": " + e.what());
            }
            // moduleNodes_ grows with patch_.modules, so index i of both refers to the same entry.
            moduleNodes_.push_back(&value);
            patch_.modules.push_back(std::move(m));
        }
    }

    void readInstance(const toml::table& t)
    {
        checkKeys(t, {"name", "module", "kind", "class", "size", "link"}, "an [[instance]]");
        // The cap is checked before the table is read, so it is the table past the limit that is
        // reported.
        if (patch_.instances.size() == kMaxInstances)
            fail(t, "more than " + std::to_string(kMaxInstances) + " instances, the most a patch may have");
        PatchInstance inst;
        inst.place = placeOf(t);
        const toml::node& nameNode = required(t, "name", "an [[instance]]");
        inst.name = text(nameNode, "name");
        // Names exclude dots because pin references split at the first dot, "->" because
        // connections split on it, and spaces and tabs because connection text is trimmed.
        if (inst.name.empty() || inst.name.find_first_of(". \t") != std::string::npos || inst.name.find("->") != std::string::npos)
            fail(nameNode, "instance name \"" + inst.name + "\" must be non-empty, without dots or spaces");
        if (patch_.findInstance(inst.name) >= 0)
            fail(nameNode, "a second instance named \"" + inst.name + "\"");

        const toml::node& moduleNode = required(t, "module", "instance \"" + inst.name + "\"");
        const std::string moduleName = text(moduleNode, "module");
        // Module names are keys of one TOML table and so distinct; at most one entry can match.
        inst.module = -1;
        for (size_t i = 0; i < patch_.modules.size(); ++i)
            if (patch_.modules[i].name == moduleName)
                inst.module = static_cast<int32_t>(i);
        if (inst.module < 0)
            fail(moduleNode, "unknown module \"" + moduleName + "\" (name it in [modules])");
        const PatchModule& module = patch_.modules[static_cast<size_t>(inst.module)];

        const toml::node& kindNode = required(t, "kind", "instance \"" + inst.name + "\"");
        const std::string kind = text(kindNode, "kind");
        if (kind == "processor")
            inst.kind = PluginKind::Processor;
        else if (kind == "panel")
            inst.kind = PluginKind::Panel;
        else
            fail(kindNode, "kind \"" + kind + "\": expected \"processor\" or \"panel\"");

        std::string identifier;
        const toml::node* classNode = t.get("class");
        if (classNode)
            identifier = text(*classNode, "class");
        // Takes the first described plugin of the right kind whose identifier matches; with no
        // "class", the first of that kind is used.
        for (const PluginDescription& p : module.loaded->description.plugins)
            if (p.kind == inst.kind && (identifier.empty() || p.identifier == identifier)) {
                inst.plugin = &p;
                break;
            }
        if (!inst.plugin)
            fail(classNode ? *classNode : kindNode,
                 "module \"" + moduleName + "\" has no " + kind +
                     (identifier.empty() ? std::string() : " class \"" + identifier + "\"") + " (" +
                     module.loaded->description.file.string() + ")");

        // Only panels take a size, as [WIDTH, HEIGHT].
        if (const toml::node* size = t.get("size")) {
            if (!inst.isPanel())
                fail(*size, "\"size\" is for panels; \"" + inst.name + "\" is a processor");
            readSize(*size, inst.width, inst.height);
        }
        if (const toml::node* link = t.get("link")) {
            if (!inst.isPanel())
                fail(*link, "\"link\" is for panels; \"" + inst.name + "\" is a processor");
            // Only the type is checked here: text, or false. The name is resolved in
            // linkedProcessor once every instance exists, so a panel may link to a processor
            // listed after it.
            if (!link->is_string() && !(link->is_boolean() && !link->as_boolean()->get()))
                fail(*link, "\"link\" names a processor instance, or is false for none");
        }
        // instanceTables_ keeps the same index as patch_.instances, so linkedProcessor can reread
        // the panel's "link".
        instanceTables_.push_back(&t);
        patch_.instances.push_back(std::move(inst));
    }

    // Both sides must be whole numbers from 1 to 16384; any other array length is refused before
    // either is read.
    void readSize(const toml::node& n, int32_t& width, int32_t& height) const
    {
        const toml::array* a = n.as_array();
        if (!a || a->size() != 2)
            fail(n, "\"size\" is [WIDTH, HEIGHT] in pixels");
        width = static_cast<int32_t>(whole(*a->get(0), "size", 1, 16384));
        height = static_cast<int32_t>(whole(*a->get(1), "size", 1, 16384));
    }

    // "instance.pin" -> the pin.
    PinRef pinRef(const std::string& written, const toml::node& node) const
    {
        const size_t dot = written.find('.');
        if (dot == std::string::npos)
            fail(node, "\"" + written + "\": expected instance.pin");
        const std::string instanceName = written.substr(0, dot);
        const std::string pinName = written.substr(dot + 1);
        const int32_t instance = patch_.findInstance(instanceName);
        if (instance < 0)
            fail(node, "unknown instance \"" + instanceName + "\"");
        const PatchInstance& inst = patch_.instances[static_cast<size_t>(instance)];
        const PinDescription* pin = inst.plugin->findPin(pinName);
        if (!pin)
            fail(node, "instance \"" + instanceName + "\" (" + pluginKindName(inst.kind) + " \"" +
                           inst.plugin->identifier + "\") has no pin \"" + pinName + "\"");
        return {instance, pin->index};
    }

    // Builds the pin's name with its instance kind, direction and type, so messages show why two
    // pins do not fit.
    std::string describe(PinRef ref) const
    {
        const PatchInstance& inst = patch_.instances[static_cast<size_t>(ref.instance)];
        const PinDescription& pin = inst.pin(ref.pin);
        return patch_.pinName(ref) + " (" + pluginKindName(inst.kind) + " " + pinDirectionName(pin.direction) + ", " +
               pinTypeName(pin.type) + ")";
    }

    // Splits at the first "->" and trims spaces and tabs from both sides, so "a.out->b.in" and
    // "a.out -> b.in" are the same. Text that is blank on one side trims to nothing and fails in
    // pinRef for lacking a dot.
    void readConnection(const toml::node& n)
    {
        const std::string written = text(n, "connections");
        const size_t arrow = written.find("->");
        if (arrow == std::string::npos)
            fail(n, "connection \"" + written + "\": expected \"instance.pin -> instance.pin\"");
        const auto trim = [](std::string s) {
            const size_t b = s.find_first_not_of(" \t");
            const size_t e = s.find_last_not_of(" \t");
            return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        };
        PatchConnection c;
        c.place = placeOf(n);
        c.from = pinRef(trim(written.substr(0, arrow)), n);
        c.to = pinRef(trim(written.substr(arrow + 2)), n);
        // Checked before it is stored, so a bad connection fails at its own line.
        checkConnection(c, n);
        patch_.connections.push_back(c);
    }

    // A connection starts at an output and, when it ends at a processor, at an input; a panel's
    // pin may be fed whatever its direction. Panel to panel is refused, and both ends must carry
    // the same type.
    void checkConnection(const PatchConnection& c, const toml::node& n) const
    {
        const PatchInstance& from = patch_.instances[static_cast<size_t>(c.from.instance)];
        const PatchInstance& to = patch_.instances[static_cast<size_t>(c.to.instance)];
        const PinDescription& out = from.pin(c.from.pin);
        const PinDescription& in = to.pin(c.to.pin);
        if (out.direction != PinDirection::Out)
            fail(n, describe(c.from) + " is an input: a connection starts at an output");
        if (!to.isPanel() && in.direction != PinDirection::In)
            fail(n, describe(c.to) + " is an output: a connection ends at an input");
        if (from.isPanel() && to.isPanel())
            fail(n, patch_.pinName(c.from) + " -> " + patch_.pinName(c.to) +
                        ": panels exchange values with processors, not with each other");
        if (out.type != in.type)
            fail(n, describe(c.from) + " cannot feed " + describe(c.to) + ": the data types differ");
    }

    // The links of the descriptions (sendsTo, receivesFrom) between each panel and the processor
    // of its class, where the patch does not wire the pin itself.
    void addDescribedLinks()
    {
        // For each panel linked to a processor, each described link adds the connection in its
        // sender's direction. It is skipped when the patch already writes from the panel pin or
        // already feeds the pin the link would feed. Links added here also count as sources for
        // the next ones.
        for (size_t p = 0; p < patch_.instances.size(); ++p) {
            const PatchInstance& panel = patch_.instances[p];
            if (!panel.isPanel())
                continue;
            const int32_t processor = linkedProcessor(static_cast<int32_t>(p));
            if (processor < 0)
                continue;
            for (const PinDescription& pin : panel.plugin->pins) {
                if (!pin.link)
                    continue;
                PatchConnection c;
                // Marked as unwritten and placed at the panel's table, so later messages say "a
                // described link" instead of a line.
                c.written = false;
                c.place = panel.place;
                const PinRef panelPin{static_cast<int32_t>(p), pin.index};
                const PinRef processorPin{processor, pin.link->processorPin};
                if (pin.link->sender == LinkSender::Panel) {
                    c.from = panelPin;
                    c.to = processorPin;
                    if (writtenFrom(panelPin) || hasSource(processorPin))
                        continue;
                } else {
                    c.from = processorPin;
                    c.to = panelPin;
                    if (hasSource(panelPin))
                        continue;
                }
                patch_.connections.push_back(c);
            }
        }
    }

    // Returns the processor a panel links to, or -1 for none. An explicit text link must name a
    // processor of the panel's module and class; `link = false` gives -1. With no "link", the one
    // processor of that module and class is used, none gives -1, and two or more fail.
    int32_t linkedProcessor(int32_t panelIndex) const
    {
        const PatchInstance& panel = patch_.instances[static_cast<size_t>(panelIndex)];
        const toml::table& t = *instanceTables_[static_cast<size_t>(panelIndex)];
        const auto sameClass = [&](const PatchInstance& i) {
            return !i.isPanel() && i.module == panel.module && i.plugin->identifier == panel.plugin->identifier;
        };
        if (const toml::node* link = t.get("link")) {
            // readInstance let only text or false through, so a boolean here means false and
            // as_string below cannot be null.
            if (link->is_boolean())
                return -1;
            const std::string name = link->as_string()->get();
            const int32_t target = patch_.findInstance(name);
            if (target < 0)
                fail(*link, "\"link\": unknown instance \"" + name + "\"");
            if (!sameClass(patch_.instances[static_cast<size_t>(target)]))
                fail(*link, "\"link\": \"" + name + "\" is not a processor of module \"" +
                                patch_.modules[static_cast<size_t>(panel.module)].name + "\" class \"" +
                                panel.plugin->identifier + "\", whose pins the panel's links name");
            return target;
        }
        int32_t found = -1;
        for (size_t i = 0; i < patch_.instances.size(); ++i) {
            if (!sameClass(patch_.instances[i]))
                continue;
            if (found >= 0)
                fail(panel.place, "panel \"" + panel.name + "\": processors \"" +
                                      patch_.instances[static_cast<size_t>(found)].name + "\" and \"" +
                                      patch_.instances[i].name +
                                      "\" are both of its class: say which one it links to with link = \"NAME\" "
                                      "(or link = false)");
            found = static_cast<int32_t>(i);
        }
        return found;
    }

    // Looks only at written connections, so a described link does not stop another described link
    // from the same panel pin.
    bool writtenFrom(PinRef pin) const
    {
        return std::any_of(patch_.connections.begin(), patch_.connections.end(),
                           [&](const PatchConnection& c) { return c.written && c.from == pin; });
    }

    // Counts written and described connections alike.
    bool hasSource(PinRef pin) const
    {
        return std::any_of(patch_.connections.begin(), patch_.connections.end(),
                           [&](const PatchConnection& c) { return c.to == pin; });
    }

    // A connection made twice would carry its signal twice (an audio input sums its sources).
    void checkDuplicateConnections() const
    {
        // Keyed on both ends; the value is the index of the first connection with those ends, for
        // the message.
        std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, size_t> seen;
        for (size_t i = 0; i < patch_.connections.size(); ++i) {
            const PatchConnection& c = patch_.connections[i];
            const auto [at, added] = seen.emplace(std::tuple{c.from.instance, c.from.pin, c.to.instance, c.to.pin}, i);
            if (added)
                continue;
            const PatchConnection& first = patch_.connections[at->second];
            // A written first connection is cited by line and column; a described one has only its
            // panel's place, so it is named as a described link instead.
            const std::string firstText = first.written ? "on line " + std::to_string(first.place.line) + ", column " +
                                                              std::to_string(first.place.column)
                                                        : std::string("as a described link");
            fail(c.place, patch_.pinName(c.from) + " -> " + patch_.pinName(c.to) + " is connected twice, " + firstText +
                              " and here: each connection is made once");
        }
    }

    // Audio inputs sum their sources and MIDI inputs merge them; a value takes one source.
    void checkSources() const
    {
        // Compares each connection with every earlier one, so the second source to a value pin is
        // the one reported, at its own place.
        for (size_t i = 0; i < patch_.connections.size(); ++i) {
            const PatchConnection& c = patch_.connections[i];
            const PinType type = patch_.instances[static_cast<size_t>(c.to.instance)].pin(c.to.pin).type;
            if (type == PinType::Audio || type == PinType::Midi)
                continue;
            for (size_t j = 0; j < i; ++j) {
                const PatchConnection& first = patch_.connections[j];
                if (!(first.to == c.to))
                    continue;
                const std::string firstText =
                    patch_.pinName(first.from) +
                    (first.written ? " on line " + std::to_string(first.place.line) : std::string(" (a described link)"));
                fail(c.place, patch_.pinName(c.to) + " has two sources, " + firstText + " and " +
                                  patch_.pinName(c.from) +
                                  ": a value input takes one source (audio inputs sum, MIDI inputs merge)");
            }
        }
    }

    // A step takes its time from "sample", a whole sample number up to half of int64's range, or
    // from "at", in seconds from 0 to 86400; giving both or neither fails.
    PatchTime timeOf(const toml::table& t, const std::string& what) const
    {
        const toml::node* at = t.get("at");
        const toml::node* sample = t.get("sample");
        if (at && sample)
            fail(*sample, what + " has both \"at\" (seconds) and \"sample\": give one");
        if (sample)
            return PatchTime::ofSample(whole(*sample, "sample", 0, std::numeric_limits<int64_t>::max() / 2));
        if (!at)
            fail(t, what + " needs a time: \"at\" in seconds or \"sample\"");
        const double seconds = number(*at, "at");
        if (seconds < 0 || seconds > 86400)
            fail(*at, "\"at\" must lie from 0 to 86400 seconds");
        return PatchTime::ofSeconds(seconds);
    }

    // Feeds one processor input from one source: "midi_file" adds timed MIDI messages, while
    // "signal" and "file" add an AudioFeed. Input files are noted once each so the run can know
    // their lengths.
    void readInput(const toml::table& t)
    {
        checkKeys(t, {"to", "signal", "file", "channel", "resample", "midi_file"}, "an [[input]]");
        const toml::node& toNode = required(t, "to", "an [[input]]");
        const PinRef to = pinRef(text(toNode, "to"), toNode);
        const PatchInstance& inst = patch_.instances[static_cast<size_t>(to.instance)];
        const PinDescription& pin = inst.pin(to.pin);
        if (inst.isPanel() || pin.direction != PinDirection::In)
            fail(toNode, describe(to) + ": inputs feed a processor's audio or MIDI input");
        // Counting the keys present makes zero and two or more sources fail alike.
        const int given = (t.get("signal") ? 1 : 0) + (t.get("file") ? 1 : 0) + (t.get("midi_file") ? 1 : 0);
        if (given != 1)
            fail(t, "an [[input]] takes exactly one of \"signal\", \"file\" (audio) and \"midi_file\"");

        if (const toml::node* m = t.get("midi_file")) {
            if (pin.type != PinType::Midi)
                fail(toNode, describe(to) + " is not a MIDI input: a MIDI file feeds a MIDI input");
            // Input paths are relative to the patch's folder, not the modules folder.
            const std::filesystem::path path = folder_ / pathFromUtf8(text(*m, "midi_file"));
            io::MidiFile midi;
            try {
                midi = io::readMidiFile(path);
            } catch (const std::exception& e) {
                fail(*m, e.what());
            }
            // The cap counts messages already read with this file's, so two MIDI files that each
            // fit may together fail.
            if (midi.events.size() + patch_.messages.size() > io::kMaxMidiFileEvents)
                fail(*m, path.string() + ": its " + std::to_string(midi.events.size()) + " messages and the " +
                             std::to_string(patch_.messages.size()) + " before it are more than the " +
                             std::to_string(io::kMaxMidiFileEvents) + " a patch takes");
            // end is one past the last event's sample: a last event at sample 47999 gives 48000.
            int64_t end = 0;
            try {
                for (const io::MidiFileEvent& e : midi.events) {
                    const PatchTime time = PatchTime::ofSeconds(e.seconds);
                    const int32_t rate = patch_.settings.sampleRate;
                    end = std::max(end, time.sampleAt(rate, rate) + 1);
                    // The true flag marks these bytes as a MIDI message, as readEvent does for
                    // "midi"; value events carry false.
                    patch_.messages.push_back({time, to, true, e.bytes, placeOf(*m)});
                }
            } catch (const std::bad_alloc&) {
                fail(*m, path.string() + ": out of memory holding the " + std::to_string(midi.events.size()) +
                             " events of the MIDI file");
            }
            // Only a patch without "seconds" would run to the end of its inputs, so only then can
            // a file past kLastSample not be run.
            if (end >= kLastSample && !patch_.settings.seconds)
                fail(*m, path.string() + ": events lie past the longest run (2^62 samples): set \"seconds\" in "
                         "[settings] to run part of it");
            noteInputFile(path, text(*m, "midi_file"), end, placeOf(*m));
            return;
        }

        if (pin.type != PinType::Audio)
            fail(toNode, describe(to) + " is not an audio input: signals and audio files feed audio inputs");
        AudioFeed feed;
        feed.to = to;
        feed.place = placeOf(t);
        // A signal is parsed from its text; "channel" and "resample" only mean something for files
        // and are refused here.
        if (const toml::node* s = t.get("signal")) {
            feed.text = text(*s, "signal");
            try {
                feed.signal = io::parseTestSignal(feed.text);
            } catch (const std::exception& e) {
                fail(*s, e.what());
            }
            if (t.get("channel"))
                fail(*t.get("channel"), "\"channel\" picks a channel of an audio file, not of a signal");
            if (t.get("resample"))
                fail(*t.get("resample"), "\"resample\" converts an audio file's rate, not a signal's");
        } else {
            const toml::node& f = *t.get("file");
            feed.text = text(f, "file");
            const std::filesystem::path path = folder_ / pathFromUtf8(feed.text);
            // Reads only the file's header, shared between inputs that name the same file.
            feed.file = audioFile(path, f);
            if (const toml::node* r = t.get("resample")) {
                if (!r->is_boolean())
                    fail(*r, std::string("\"resample\" is true or false, not ") + typeName(*r));
                feed.resample = r->as_boolean()->get();
            }
            const int32_t fileRate = feed.file->sampleRate;
            const int32_t rate = patch_.settings.sampleRate;
            // A rate that differs from the patch's needs resample = true and a conversion the
            // RateConverter accepts for these rates and channels; otherwise the read fails here
            // and not during the run.
            if (fileRate != rate) {
                const std::string rates = path.string() + " is at " + std::to_string(fileRate) +
                                          " Hz but the patch runs at " + std::to_string(rate) + " Hz";
                if (!feed.resample)
                    fail(f, rates + ": set resample = true on this [[input]] to convert it, or rate in [settings]");
                const std::string why = io::RateConverter::refusal(fileRate, rate, feed.file->channels);
                if (!why.empty())
                    fail(f, rates + " and cannot be converted: " + why);
            }
            // Channels are counted from 1 in the patch and up to the file's channel count, stored
            // from 0.
            if (const toml::node* ch = t.get("channel"))
                feed.channel = static_cast<int32_t>(whole(*ch, "channel", 1, feed.file->channels)) - 1;
            // A header may claim any length: at most the longest run, so a tail cannot overflow it.
            const int64_t length = io::RateConverter::convertedFrames(feed.file->frames, fileRate, rate);
            // convertedFrom is the file's rate only when it differs from the patch's, else 0.
            noteInputFile(path, feed.text, std::min(length, kLastSample), placeOf(f), fileRate == rate ? 0 : fileRate);
        }
        patch_.audioFeeds.push_back(std::move(feed));
    }

    // The time is read first, so a step without a time fails before one without "to". A value sent
    // to a panel pin becomes a SetPin action; a value for a processor input, or any MIDI bytes,
    // becomes a timed message.
    void readEvent(const toml::table& t)
    {
        checkKeys(t, {"at", "sample", "to", "value", "midi"}, "an [[event]]");
        const PatchTime time = timeOf(t, "an [[event]]");
        const toml::node& toNode = required(t, "to", "an [[event]]");
        const PinRef to = pinRef(text(toNode, "to"), toNode);
        const PatchInstance& inst = patch_.instances[static_cast<size_t>(to.instance)];
        const PinDescription& pin = inst.pin(to.pin);
        const toml::node* value = t.get("value");
        const toml::node* midi = t.get("midi");
        if ((value ? 1 : 0) + (midi ? 1 : 0) != 1)
            fail(t, "an [[event]] takes one of \"value\" and \"midi\"");
        // Panel pins may be set whatever their direction; a processor pin must be an input.
        if (!inst.isPanel() && pin.direction != PinDirection::In)
            fail(toNode, describe(to) + " is an output: events go to inputs");
        if (midi) {
            if (pin.type != PinType::Midi)
                fail(toNode, describe(to) + " is not a MIDI input");
            std::vector<uint8_t> bytes;
            try {
                // Turns the MIDI text into bytes, and a parse failure is reported at the "midi"
                // value.
                bytes = midiBytesFromText(text(*midi, "midi"));
            } catch (const std::exception& e) {
                fail(*midi, e.what());
            }
            checkMessageRoom(t);
            patch_.messages.push_back({time, to, true, std::move(bytes), placeOf(t)});
            return;
        }
        std::vector<uint8_t> bytes = valueFor(pin, *value);
        if (inst.isPanel()) {
            PanelAction a;
            a.time = time;
            a.instance = to.instance;
            a.kind = PanelAction::Kind::SetPin;
            a.pin = to.pin;
            a.bytes = std::move(bytes);
            a.place = placeOf(t);
            patch_.actions.push_back(std::move(a));
        } else {
            checkMessageRoom(t);
            patch_.messages.push_back({time, to, false, std::move(bytes), placeOf(t)});
        }
    }

    // Shares the MIDI file cap; >= because one message is about to be added.
    void checkMessageRoom(const toml::table& t) const
    {
        if (patch_.messages.size() >= io::kMaxMidiFileEvents)
            fail(t, "more than " + std::to_string(io::kMaxMidiFileEvents) +
                        " timed values and MIDI messages (events and MIDI files together), the most a patch takes");
    }

    // Checks a TOML value against the pin's type, then its limits, and returns the raw bytes the
    // pin carries. Audio and MIDI pins take no value.
    std::vector<uint8_t> valueFor(const PinDescription& pin, const toml::node& n) const
    {
        PinValue v;
        switch (pin.type) {
        case PinType::Bool:
            if (!n.is_boolean())
                fail(n, "pin \"" + pin.name + "\" is bool: its value is true or false, not " + typeName(n));
            v = n.as_boolean()->get();
            break;
        case PinType::Int: {
            if (!n.is_integer())
                fail(n, "pin \"" + pin.name + "\" is int: its value is a whole number, not " + typeName(n));
            // The value must fit an int32, so a TOML integer past that range fails with the bounds
            // in the message.
            v = static_cast<int32_t>(whole(n, "value", std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()));
            break;
        }
        case PinType::Float:
            // Whole numbers are accepted and narrowed to float.
            v = static_cast<float>(number(n, "value"));
            break;
        case PinType::Text:
            if (!n.is_string())
                fail(n, "pin \"" + pin.name + "\" is text: its value is quoted text, not " + typeName(n));
            v = widen(n.as_string()->get());
            break;
        default:
            fail(n, "pin \"" + pin.name + "\" carries a stream: it takes no value");
        }
        // An empty text from outsideLimits means the value lies within the pin's limits; anything
        // else is the message.
        const std::string outside = outsideLimits(pin, v);
        if (!outside.empty())
            fail(n, outside);
        return rawPinValue(v);
    }

    // Reads one scripted step on a panel: down, move and up take a point and flags, set takes a
    // pin and value, snapshot takes a file and optional size, and hover and leave take only a
    // time. Keys belonging to another kind of step are refused.
    void readScript(const toml::table& t)
    {
        checkKeys(t, {"at", "sample", "panel", "do", "x", "y", "flags", "pin", "value", "file", "size"},
                  "a [[script]] step");
        PanelAction a;
        a.scripted = true;
        a.place = placeOf(t);
        a.time = timeOf(t, "a [[script]] step");
        const toml::node& panelNode = required(t, "panel", "a [[script]] step");
        const std::string panelName = text(panelNode, "panel");
        a.instance = patch_.findInstance(panelName);
        if (a.instance < 0)
            fail(panelNode, "unknown instance \"" + panelName + "\"");
        const PatchInstance& inst = patch_.instances[static_cast<size_t>(a.instance)];
        if (!inst.isPanel())
            fail(panelNode, "\"" + panelName + "\" is a processor: scripts drive panels");
        const toml::node& doNode = required(t, "do", "a [[script]] step");
        const std::string action = text(doNode, "do");
        const std::map<std::string, PanelAction::Kind> kinds{
            {"down", PanelAction::Kind::PointerDown}, {"move", PanelAction::Kind::PointerMove},
            {"up", PanelAction::Kind::PointerUp},     {"hover", PanelAction::Kind::Hover},
            {"leave", PanelAction::Kind::Leave},      {"set", PanelAction::Kind::SetPin},
            {"snapshot", PanelAction::Kind::Snapshot}};
        const auto kind = kinds.find(action);
        if (kind == kinds.end())
            fail(doNode, "\"do\" is \"" + action + "\": expected down, move, up, hover, leave, set or snapshot");
        a.kind = kind->second;

        const bool pointer = a.kind == PanelAction::Kind::PointerDown || a.kind == PanelAction::Kind::PointerMove ||
                             a.kind == PanelAction::Kind::PointerUp;
        // Fails if the key is present but does not belong to this kind of step; missing keys pass.
        const auto only = [&](std::string_view key, bool allowed) {
            if (const toml::node* n = t.get(key); n && !allowed)
                fail(*n, "\"" + std::string(key) + "\" does not belong to a \"" + action + "\" step");
        };
        only("x", pointer);
        only("y", pointer);
        only("flags", pointer);
        only("pin", a.kind == PanelAction::Kind::SetPin);
        only("value", a.kind == PanelAction::Kind::SetPin);
        only("file", a.kind == PanelAction::Kind::Snapshot);
        only("size", a.kind == PanelAction::Kind::Snapshot);
        if (pointer) {
            // A press starts with the press flag unless the step says otherwise.
            a.flags = a.kind == PanelAction::Kind::PointerDown ? 0x10 : 0;
            // With no x or y, a pointer step aims at the centre of the panel's size: a 400 by 300
            // panel gives (200, 150).
            a.x = static_cast<float>(inst.width) / 2;
            a.y = static_cast<float>(inst.height) / 2;
            if (const toml::node* n = t.get("x"))
                a.x = static_cast<float>(number(*n, "x"));
            if (const toml::node* n = t.get("y"))
                a.y = static_cast<float>(number(*n, "y"));
            if (const toml::node* n = t.get("flags"))
                a.flags = static_cast<int32_t>(whole(*n, "flags", 0, std::numeric_limits<int32_t>::max()));
        } else if (a.kind == PanelAction::Kind::SetPin) {
            const toml::node& pinNode = required(t, "pin", "a \"set\" step");
            const std::string pinName = text(pinNode, "pin");
            // The pin is looked up on the named panel only; valueFor checks the value against it.
            const PinDescription* pin = inst.plugin->findPin(pinName);
            if (!pin)
                fail(pinNode, "panel \"" + inst.name + "\" has no pin \"" + pinName + "\"");
            a.pin = pin->index;
            a.bytes = valueFor(*pin, required(t, "value", "a \"set\" step"));
        } else if (a.kind == PanelAction::Kind::Snapshot) {
            const toml::node& fileNode = required(t, "file", "a \"snapshot\" step");
            a.file = text(fileNode, "file");
            // The snapshot name goes through the same check as recording names, since both are
            // written into the output folder.
            if (const std::string problem = io::outputNameProblem(a.file); !problem.empty())
                fail(fileNode, "snapshot file \"" + printable(a.file) + "\" " + problem);
            if (const toml::node* n = t.get("size"))
                readSize(*n, a.width, a.height);
        }
        patch_.actions.push_back(std::move(a));
    }

    // A recording takes one to kMaxRecordChannels processor audio outputs, one for each channel,
    // an optional sample format and dither flag, and a file name unique among recordings. Format
    // and dither are checked before the file name is required.
    void readRecord(const toml::table& t)
    {
        checkKeys(t, {"from", "file", "format", "dither"}, "a [[record]]");
        RecordedOutput r;
        r.place = placeOf(t);
        const toml::node& fromNode = required(t, "from", "a [[record]]");
        const auto addPin = [&](const toml::node& n) {
            const PinRef pin = pinRef(text(n, "from"), n);
            const PatchInstance& inst = patch_.instances[static_cast<size_t>(pin.instance)];
            const PinDescription& description = inst.pin(pin.pin);
            if (inst.isPanel() || description.type != PinType::Audio || description.direction != PinDirection::Out)
                fail(n, describe(pin) + " is not an audio output: only audio outputs are recorded");
            r.from.push_back(pin);
        };
        // "from" may be one pin or an array of them; the array's length caps the file's channel
        // count.
        if (fromNode.is_array()) {
            const toml::array& pins = *fromNode.as_array();
            if (pins.empty() || pins.size() > kMaxRecordChannels)
                fail(fromNode, "\"from\" names 1 to " + std::to_string(kMaxRecordChannels) +
                                   " audio outputs, one a channel, not " + std::to_string(pins.size()));
            for (const toml::node& n : pins)
                addPin(n);
        } else {
            addPin(fromNode);
        }
        if (const toml::node* f = t.get("format")) {
            const std::string format = text(*f, "format");
            if (!io::parseSampleFormat(format, r.format))
                fail(*f, "unknown format \"" + format + "\" (known: float32, pcm16, pcm24)");
        }
        if (const toml::node* d = t.get("dither")) {
            if (!d->is_boolean())
                fail(*d, std::string("\"dither\" is true or false, not ") + typeName(*d));
            r.dither = d->as_boolean()->get();
        }
        const toml::node& fileNode = required(t, "file", "a [[record]]");
        r.file = text(fileNode, "file");
        if (const std::string problem = io::outputNameProblem(r.file); !problem.empty())
            fail(fileNode, "recording file \"" + printable(r.file) + "\" " + problem);
        // Names are compared exactly as written, so two spellings of one path pass this check.
        for (const RecordedOutput& other : patch_.outputs)
            if (other.file == r.file)
                fail(fileNode, "\"" + printable(r.file) + "\" is recorded twice (also on line " +
                                   std::to_string(other.place.line) + ")");
        patch_.outputs.push_back(std::move(r));
    }

    // The header of an audio file, read once however many inputs name it.
    std::shared_ptr<const io::AudioFileInfo> audioFile(const std::filesystem::path& path, const toml::node& node)
    {
        std::error_code ec;
        const std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
        const std::string name = (ec ? path : key).string();
        if (const auto known = audioFiles_.find(name); known != audioFiles_.end())
            return known->second;
        std::shared_ptr<const io::AudioFileInfo> info;
        try {
            info = std::make_shared<const io::AudioFileInfo>(io::probeAudioFile(path));
        } catch (const std::exception& e) {
            fail(node, e.what());
        }
        audioFiles_.emplace(name, info);
        return info;
    }

    // An input file's length, once per file, for the length of the run.
    void noteInputFile(const std::filesystem::path& path, const std::string& written, int64_t samples, SourcePlace place,
                       int32_t convertedFrom = 0)
    {
        std::error_code ec;
        const std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
        if (!inputFileNames_.insert((ec ? path : key).string()).second)
            return;
        patch_.inputFiles.push_back({path, written, samples, convertedFrom, place});
    }

    // The patch file and its folder, which relative input paths start from.
    std::filesystem::path file_;
    std::filesystem::path folder_;
    // Where module files are looked up; the patch's folder when none was given.
    std::filesystem::path modulesFolder_;
    ModuleSource modules_;
    Patch patch_;
    std::vector<const toml::node*> moduleNodes_;
    std::vector<const toml::table*> instanceTables_;
    // Headers already probed, by canonical path; see audioFile.
    std::map<std::string, std::shared_ptr<const io::AudioFileInfo>> audioFiles_;
    // Canonical paths already in patch_.inputFiles; see noteInputFile.
    std::set<std::string> inputFileNames_;
};

} // namespace

// The message reads "file:line:column: cause", while the file, place and cause are also kept
// apart.
PatchError::PatchError(const std::filesystem::path& file, SourcePlace place, const std::string& cause)
    : HostError(where(file, place) + ": " + cause), file_(file), place_(place), cause_(cause)
{
}

// The default ModuleSource: loads and describes the module file anew on each call.
std::shared_ptr<const DescribedModule> loadEachModule(const std::filesystem::path& file)
{
    return std::make_shared<const DescribedModule>(loadDescribedModule(file));
}

Patch readPatchFile(const std::filesystem::path& file, const std::filesystem::path& modulesFolder)
{
    // A patch is a small text: a FIFO, a device or a folder is refused at once, a huge file
    // before it is read.
    if (const std::string why = unreadableReason(file, kPatchFileLimit); !why.empty())
        throw PatchError(file, {}, why);
    std::string text;
    try {
        text = readWholeFile(file, kPatchFileLimit, "the patch");
    } catch (const HostError& e) {
        // The message is cut after the path's length plus two characters, taking it to start with
        // the path and ": ", which PatchError puts back with no place.
        throw PatchError(file, {}, std::string(e.what()).substr(file.string().size() + 2));
    }
    // The patch's own folder is where its relative input files are looked up.
    return parsePatch(text, file, file.parent_path(), modulesFolder);
}

// Builds a fresh Reader for each call, so no state carries over from one patch to the next.
Patch parsePatch(std::string_view text, const std::filesystem::path& file, const std::filesystem::path& folder,
                 const std::filesystem::path& modulesFolder, const ModuleSource& modules)
{
    return Reader(file, folder, modulesFolder, modules).read(text);
}

} // namespace pmhost
