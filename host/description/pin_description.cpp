/*
 * Reads a module's XML pin description into a ModuleDescription, and converts pin values to and
 * from the byte form that crosses the plug-in interface. Parser makes one pass. pugixml parses the
 * text, the single root must be <module>, and each <plugin> child is read with its <pin> children
 * in index order. Link attributes are held as pending until every class is read, so a panel may
 * come before its processor in the file. Every fault throws DescriptionError with the file and a
 * line number, found from byte offsets through a table of line starts.
 */
#include "description/pin_description.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "core/file_reading.h"
#include "core/text.h"

namespace pmhost {

namespace {

std::string inQuotes(std::string_view s)
{
    std::string q;
    q.reserve(s.size() + 2);
    q.append(1, '"').append(s).append(1, '"');
    return q;
}

// Pairs a name used in the XML with a code. The codes are cast straight to PluginKind,
// PinDirection and PinType, so each table's codes must match its enum's values.
struct Named {
    const char* name;
    int32_t code;
};

constexpr Named kKinds[] = {{"processor", 0}, {"panel", 2}};
constexpr Named kDirections[] = {{"in", 0}, {"out", 1}};
constexpr Named kTypes[] = {{"text", 1}, {"midi", 2}, {"bool", 4}, {"audio", 5}, {"float", 6}, {"int", 8}};

// Exact, case-sensitive match. nullopt lets the caller report the unknown name together with the
// list from choices().
template <std::size_t N>
std::optional<int32_t> codeOf(const Named (&table)[N], std::string_view name)
{
    for (const Named& n : table)
        if (name == n.name)
            return n.code;
    return std::nullopt;
}

// Gives "?" for a code no table lists, so a message never holds a null name.
template <std::size_t N>
const char* nameOf(const Named (&table)[N], int32_t code)
{
    for (const Named& n : table)
        if (code == n.code)
            return n.name;
    return "?";
}

// "a, b or c", for the messages that list what a value may be.
template <std::size_t N>
std::string choices(const Named (&table)[N])
{
    std::string s;
    // Example: kTypes gives "text, midi, bool, audio, float or int". A one-entry table gives just
    // its name.
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0)
            s += (i + 1 == N) ? " or " : ", ";
        s += table[i].name;
    }
    return s;
}

// "a bool", "an int": for messages.
std::string withArticle(PinType t)
{
    // Only the first letter decides: audio and int take "an"; bool, float, midi and text take "a".
    const std::string name = pinTypeName(t);
    return (name[0] == 'a' || name[0] == 'i' ? "an " : "a ") + name;
}

bool isNumeric(PinType t)
{
    return t == PinType::Int || t == PinType::Float;
}

bool isStream(PinType t)
{
    return t == PinType::Midi || t == PinType::Audio;
}

// The value a pin holds when its description gives no default. Stream pins carry no value, so they
// get monostate.
PinValue zeroOf(PinType t)
{
    switch (t) {
    case PinType::Text: return std::u16string();
    case PinType::Bool: return false;
    case PinType::Int: return int32_t{0};
    case PinType::Float: return 0.0f;
    case PinType::Midi:
    case PinType::Audio: break;
    }
    return std::monostate{};
}

// Reads a whole attribute value as the pin's type; empty when the text is not such a value.
std::optional<PinValue> readValue(PinType t, std::string_view text)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    switch (t) {
    case PinType::Text:
        return PinValue(widen(std::string(text)));
    case PinType::Bool:
        if (text == "true")
            return PinValue(true);
        if (text == "false")
            return PinValue(false);
        return std::nullopt;
    case PinType::Int: {
        int32_t v = 0;
        auto r = std::from_chars(first, last, v);
        // The whole attribute must be the number: "3x" and "3 " fail the end check, from_chars
        // refuses a leading '+' or space, and a value beyond 32 bits comes back as
        // result_out_of_range.
        if (text.empty() || r.ec != std::errc() || r.ptr != last)
            return std::nullopt;
        return PinValue(v);
    }
    case PinType::Float: {
        float v = 0;
        auto r = std::from_chars(first, last, v);
        // from_chars accepts "inf" and "nan", so isfinite is what refuses them. A value too large
        // for float, such as "1e40", fails on ec.
        if (text.empty() || r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
            return std::nullopt;
        return PinValue(v);
    }
    case PinType::Midi:
    case PinType::Audio: break;
    }
    return std::nullopt;
}

// Follows "is not a/an <type> value" in messages, telling what form was expected.
const char* valueForm(PinType t)
{
    switch (t) {
    case PinType::Bool: return "true or false";
    case PinType::Int: return "a whole number that fits in 32 bits";
    case PinType::Float: return "a finite number";
    default: return "text";
    }
}

// Numeric comparison of two values of one numeric type.
double asNumber(const PinValue& v)
{
    if (const auto* i = std::get_if<int32_t>(&v))
        return *i;
    if (const auto* f = std::get_if<float>(&v))
        return *f;
    return 0;
}

// A sendsTo or receivesFrom attribute held until all classes are read. plugin and pin are indices
// into module.plugins and that class's pins; unlike pointers, indices stay valid as those vectors
// grow.
struct PendingLink {
    std::size_t plugin;
    std::size_t pin;
    LinkSender sender;
    std::string target;
    int line;
};

// One pass over the document: builds the description or throws at the first fault.
class Parser {
public:
    Parser(std::string_view text, const std::filesystem::path& file) : text_(text), file_(file)
    {
        lineStarts_.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n')
                lineStarts_.push_back(i + 1);
    }

    ModuleDescription run()
    {
        // UTF-8 as it stands, so every offset pugixml reports is an offset in the file.
        const pugi::xml_parse_result result =
            doc_.load_buffer(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!result) {
            std::string what = result.description();
            if (!what.empty())
                what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
            fail(lineAt(static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0))),
                 "malformed XML: " + what);
        }

        pugi::xml_node root;
        // Only element nodes count toward the single root. A second element at top level fails at
        // that element's own line.
        for (pugi::xml_node n : doc_.children()) {
            if (n.type() == pugi::node_element) {
                if (root)
                    fail(lineOf(n), "a second root element <" + std::string(n.name()) +
                                        ">: the file holds one <module>");
                root = n;
            }
        }
        // pugixml's in-place copy of the text: element and attribute names point into it.
        const std::ptrdiff_t rootOffset = root.offset_debug();
        // base_ becomes the address of the start of pugixml's copy of the text. Subtracting base_
        // from a name or value pointer then gives a file offset. It stays 0 when the root has no
        // offset, and every use tests for 0 first.
        if (rootOffset >= 0)
            base_ = reinterpret_cast<std::uintptr_t>(root.name()) - static_cast<std::uintptr_t>(rootOffset);

        if (std::strcmp(root.name(), "module") != 0)
            fail(lineOf(root), "the root element is <" + std::string(root.name()) +
                                   ">, expected <module>");
        checkAttributes(root, {});

        ModuleDescription module;
        module.file = file_;
        for (pugi::xml_node n : root.children()) {
            // With parse_default, pugixml keeps no comments and no whitespace-only text, so every
            // child here must be a <plugin> element. Any other child fails.
            expectElement(n, "plugin", "module");
            // current_ is set before readPlugin, so any link read inside it records the index this
            // class will have in module.plugins.
            current_ = module.plugins.size();
            module.plugins.push_back(readPlugin(n));
            checkDuplicateClass(module);
        }
        if (module.plugins.empty())
            fail(lineOf(root), "<module> describes no plug-in class");
        // Links are resolved only after all classes are read and checked for duplicates, because a
        // panel's processor may appear later in the file.
        resolveLinks(module);
        return module;
    }

private:
    [[noreturn]] void fail(int line, std::string cause) const
    {
        throw DescriptionError(file_, line, std::move(cause));
    }

    int lineAt(std::size_t offset) const
    {
        // upper_bound finds the first line start past the offset, and its distance from the front
        // is the 1-based line. With text "a\nbc" the starts are {0, 2}: offset 0 gives 1, and
        // offsets 2 and 3 give 2.
        auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
        return static_cast<int>(std::distance(lineStarts_.begin(), it));
    }

    int lineOf(const pugi::xml_node& n) const
    {
        const std::ptrdiff_t offset = n.offset_debug();
        return offset < 0 ? 0 : lineAt(static_cast<std::size_t>(offset));
    }

    // An attribute may sit on a later line than its element's start.
    int lineOf(const pugi::xml_attribute& a, const pugi::xml_node& owner) const
    {
        const auto at = reinterpret_cast<std::uintptr_t>(a.name());
        // Uses the attribute's own position only when its name pointer lies inside the copied
        // text. Otherwise it falls back to the line of the element's start.
        if (base_ != 0 && at >= base_ && at - base_ < text_.size())
            return lineAt(at - base_);
        return lineOf(owner);
    }

    // The line where a text node's first visible character is.
    int lineOfText(const pugi::xml_node& n) const
    {
        const char* p = n.value();
        // Skips the whitespace that usually follows the preceding tag, so text that starts on a
        // new line is reported at its own line rather than the line before.
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        if (base_ != 0 && at >= base_ && at - base_ < text_.size())
            return lineAt(at - base_);
        return lineOf(n.parent());
    }

    void expectElement(const pugi::xml_node& n, const char* name, const char* parent) const
    {
        if (n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0)
            return;
        if (n.type() == pugi::node_element)
            fail(lineOf(n), "unknown element <" + std::string(n.name()) + "> in <" + parent +
                                ">, expected <" + name + ">");
        fail(lineOfText(n), "unexpected text in <" + std::string(parent) + ">");
    }

    void checkAttributes(const pugi::xml_node& n, std::initializer_list<const char*> allowed) const
    {
        // Each attribute is compared with those after it, so a repeated name is reported at its
        // second occurrence. An unknown name fails before any repeat check.
        for (pugi::xml_attribute a : n.attributes()) {
            const bool known = std::any_of(allowed.begin(), allowed.end(),
                                           [&](const char* name) { return std::strcmp(a.name(), name) == 0; });
            if (!known)
                fail(lineOf(a, n), "unknown attribute " + inQuotes(a.name()) + " on <" + n.name() + ">");
            for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
                if (std::strcmp(a.name(), b.name()) == 0)
                    fail(lineOf(b, n), "attribute " + inQuotes(a.name()) + " given twice on <" +
                                           n.name() + ">");
        }
    }

    // Present and non-empty. An empty value is reported at the attribute's own line, a missing one
    // at the element's line.
    pugi::xml_attribute required(const pugi::xml_node& n, const char* name) const
    {
        pugi::xml_attribute a = n.attribute(name);
        if (!a)
            fail(lineOf(n), "<" + std::string(n.name()) + "> has no " + inQuotes(name) + " attribute");
        if (*a.value() == '\0')
            fail(lineOf(a, n), "attribute " + inQuotes(name) + " of <" + n.name() + "> is empty");
        return a;
    }

    template <std::size_t N>
    int32_t requiredCode(const pugi::xml_node& n, const char* name, const Named (&table)[N],
                         const char* what) const
    {
        pugi::xml_attribute a = required(n, name);
        if (auto code = codeOf(table, a.value()))
            return *code;
        // fail never returns, so no value is needed after it.
        fail(lineOf(a, n), std::string("unknown ") + what + " " + inQuotes(a.value()) + " (expected " +
                               choices(table) + ")");
    }

    PluginDescription readPlugin(const pugi::xml_node& n)
    {
        checkAttributes(n, {"id", "kind", "name"});
        PluginDescription plugin;
        plugin.line = lineOf(n);
        plugin.identifier = required(n, "id").value();
        plugin.kind = static_cast<PluginKind>(requiredCode(n, "kind", kKinds, "kind"));
        plugin.displayName = required(n, "name").value();

        // std::less<> allows lookup without building a key. Each name maps to its first line, so a
        // repeat can cite where the name was first used.
        std::map<std::string, int, std::less<>> names;  // pin name -> line
        for (pugi::xml_node p : n.children()) {
            expectElement(p, "pin", "plugin");
            PinDescription pin = readPin(p, plugin);
            if (auto [it, fresh] = names.emplace(pin.name, pin.line); !fresh)
                fail(pin.line, "pin name " + inQuotes(pin.name) + " is used twice in this class (first at line " +
                                   std::to_string(it->second) + ")");
            plugin.pins.push_back(std::move(pin));
        }
        return plugin;
    }

    PinDescription readPin(const pugi::xml_node& n, const PluginDescription& plugin)
    {
        checkAttributes(n, {"index", "name", "direction", "type", "default", "min", "max", "unit",
                            "choices", "sendsTo", "receivesFrom"});
        PinDescription pin;
        pin.line = lineOf(n);

        pugi::xml_attribute index = required(n, "index");
        int32_t i = -1;
        const std::string_view indexText = index.value();
        auto r = std::from_chars(indexText.data(), indexText.data() + indexText.size(), i);
        // from_chars accepts a minus sign, so "-1" parses and is refused by i < 0. "+1" and "1.0"
        // fail the parse or the end check.
        if (r.ec != std::errc() || r.ptr != indexText.data() + indexText.size() || i < 0)
            fail(lineOf(index, n), "pin index " + inQuotes(indexText) + " is not a whole number from 0");
        const auto expected = static_cast<int32_t>(plugin.pins.size());
        // The index must equal the number of pins read so far. For the third pin, "2" is accepted,
        // "1" is reported as given twice (citing pin 1's line), and "3" is reported as out of
        // order.
        if (i < expected)
            fail(lineOf(index, n), "pin index " + std::to_string(i) + " is given twice (first at line " +
                                       std::to_string(plugin.pins[static_cast<std::size_t>(i)].line) + ")");
        if (i > expected)
            fail(lineOf(index, n), "pin index " + std::to_string(i) + " is out of order: expected " +
                                       std::to_string(expected) +
                                       " (pins are listed in index order from 0, without gaps)");
        pin.index = i;

        pugi::xml_attribute name = required(n, "name");
        pin.name = name.value();
        // required() has ruled out an empty name, so name[0] exists. A leading digit is refused
        // because resolveLinks treats a target that starts with a digit as an index.
        if (pin.name[0] >= '0' && pin.name[0] <= '9')
            fail(lineOf(name, n), "pin name " + inQuotes(pin.name) +
                                      " starts with a digit (links read a leading digit as a pin index)");

        pin.direction = static_cast<PinDirection>(requiredCode(n, "direction", kDirections, "direction"));
        pin.type = static_cast<PinType>(requiredCode(n, "type", kTypes, "data type"));
        // The type attribute is known to exist here, since requiredCode has already read it.
        if (plugin.kind == PluginKind::Panel && isStream(pin.type))
            fail(lineOf(n.attribute("type"), n), std::string("a panel pin cannot carry ") +
                                                     pinTypeName(pin.type));

        readValues(n, pin);
        readLink(n, plugin, pin);
        return pin;
    }

    void readValues(const pugi::xml_node& n, PinDescription& pin)
    {
        const char* type = pinTypeName(pin.type);
        // Starting from the type's zero means a pin with no default attribute is still checked
        // against its limits. An int pin with min="1" and no default fails with "default 0 is
        // below min 1".
        pin.defaultValue = zeroOf(pin.type);
        if (pugi::xml_attribute a = n.attribute("default")) {
            if (isStream(pin.type))
                fail(lineOf(a, n), withArticle(pin.type) + " pin takes no default");
            auto v = readValue(pin.type, a.value());
            if (!v)
                fail(lineOf(a, n), "default " + inQuotes(a.value()) + " is not " + withArticle(pin.type) +
                                       " value (" + valueForm(pin.type) + ")");
            pin.defaultValue = *v;
        }
        // Each limit is parsed as the pin's own type, so an int pin rejects min="0.5". A stream
        // pin is refused here before any parse is tried.
        for (const char* limit : {"min", "max"}) {
            pugi::xml_attribute a = n.attribute(limit);
            if (!a)
                continue;
            if (!isNumeric(pin.type))
                fail(lineOf(a, n), std::string(limit) + " is for int and float pins, not " + type);
            auto v = readValue(pin.type, a.value());
            if (!v)
                fail(lineOf(a, n), std::string(limit) + " " + inQuotes(a.value()) + " is not " +
                                       withArticle(pin.type) + " value (" + valueForm(pin.type) + ")");
            (std::strcmp(limit, "min") == 0 ? pin.minimum : pin.maximum) = *v;
        }
        const bool hasMin = !std::holds_alternative<std::monostate>(pin.minimum);
        const bool hasMax = !std::holds_alternative<std::monostate>(pin.maximum);
        // Compares min and max first, so reversed limits are reported before any default check.
        // Each comparison is reported at the pin element's line.
        if (hasMin && hasMax && asNumber(pin.minimum) > asNumber(pin.maximum))
            fail(pin.line, "min " + formatPinValue(pin.minimum) + " is above max " + formatPinValue(pin.maximum));
        if (hasMin && asNumber(pin.defaultValue) < asNumber(pin.minimum))
            fail(pin.line, "default " + formatPinValue(pin.defaultValue) + " is below min " +
                               formatPinValue(pin.minimum));
        if (hasMax && asNumber(pin.defaultValue) > asNumber(pin.maximum))
            fail(pin.line, "default " + formatPinValue(pin.defaultValue) + " is above max " +
                               formatPinValue(pin.maximum));
        readPresentation(n, pin, hasMin && hasMax);
    }

    // How a host shows the value: its unit, and names for the values of an int pin.
    void readPresentation(const pugi::xml_node& n, PinDescription& pin, bool limited)
    {
        if (pugi::xml_attribute a = n.attribute("unit")) {
            if (!isNumeric(pin.type))
                fail(lineOf(a, n), std::string("unit is for int and float pins, not ") + pinTypeName(pin.type));
            // The unit is stored trimmed, so a unit made only of spaces counts as empty and fails.
            pin.unit = trimmed(a.value());
            if (pin.unit.empty())
                fail(lineOf(a, n), "attribute \"unit\" of <pin> is empty");
        }
        pugi::xml_attribute a = n.attribute("choices");
        if (!a)
            return;
        if (pin.type != PinType::Int)
            fail(lineOf(a, n), std::string("choices are for int pins, not ") + pinTypeName(pin.type));
        // Choices name each value from min to max, so both limits must be present before they can
        // be counted.
        if (!limited)
            fail(lineOf(a, n), "choices need min and max: they name the values from min to max");
        const std::string_view list = a.value();
        for (size_t start = 0;;) {
            // find returns npos for the last piece, and min clamps that to the end of the list,
            // which also ends the loop. Example: "Off, Low, High" gives three trimmed names.
            const size_t comma = std::min(list.find(',', start), list.size());
            std::string name = trimmed(list.substr(start, comma - start));
            // An empty piece, from ",," or a trailing comma, fails with its 1-based position in
            // the list.
            if (name.empty())
                fail(lineOf(a, n), "choice " + std::to_string(pin.choices.size() + 1) + " of " +
                                       inQuotes(list) + " is empty");
            if (std::find(pin.choices.begin(), pin.choices.end(), name) != pin.choices.end())
                fail(lineOf(a, n), "choice " + inQuotes(name) + " is named twice");
            pin.choices.push_back(std::move(name));
            if (comma == list.size())
                break;
            start = comma + 1;
        }
        // std::get cannot throw here: the pin is int and both limits are set. int64 keeps the
        // count exact; min -2147483648 and max 2147483647 give 4294967296. With min 0 and max 2,
        // exactly 3 choices are required.
        const int64_t values = int64_t{std::get<int32_t>(pin.maximum)} - std::get<int32_t>(pin.minimum) + 1;
        if (static_cast<int64_t>(pin.choices.size()) != values)
            fail(lineOf(a, n), std::to_string(pin.choices.size()) + " choices for the " + std::to_string(values) +
                                   " values from min " + formatPinValue(pin.minimum) + " to max " +
                                   formatPinValue(pin.maximum));
    }

    static std::string trimmed(std::string_view text)
    {
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos)
            return {};
        // Text made only of whitespace becomes "", which callers reject as empty.
        return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
    }

    void readLink(const pugi::xml_node& n, const PluginDescription& plugin, const PinDescription& pin)
    {
        pugi::xml_attribute sends = n.attribute("sendsTo");
        pugi::xml_attribute receives = n.attribute("receivesFrom");
        if (!sends && !receives)
            return;
        // When both attributes are present, the kind and emptiness checks look at sendsTo, while
        // the both-given fault is reported at receivesFrom's line.
        pugi::xml_attribute a = sends ? sends : receives;
        if (plugin.kind != PluginKind::Panel)
            fail(lineOf(a, n), std::string("only panel pins are linked: ") + a.name() +
                                   " on a processor pin");
        if (sends && receives)
            fail(lineOf(receives, n), "a pin either sends to its processor pin or receives from it, not both");
        if (*a.value() == '\0')
            fail(lineOf(a, n), std::string("attribute ") + inQuotes(a.name()) + " of <pin> is empty");
        // Storing pin.index as the position is valid because readPin only accepts pins listed in
        // index order from 0.
        pending_.push_back({current_, static_cast<std::size_t>(pin.index),
                            sends ? LinkSender::Panel : LinkSender::Processor, a.value(), lineOf(a, n)});
    }

    void checkDuplicateClass(const ModuleDescription& module) const
    {
        const PluginDescription& last = module.plugins.back();
        for (std::size_t i = 0; i + 1 < module.plugins.size(); ++i) {
            const PluginDescription& p = module.plugins[i];
            // Only the same identifier with the same kind is refused. A panel and a processor may
            // share an identifier, and resolveLinks relies on that pairing to find a panel's
            // processor.
            if (p.identifier == last.identifier && p.kind == last.kind)
                fail(last.line, "class " + inQuotes(last.identifier) + " of kind " + pluginKindName(last.kind) +
                                    " is described twice (first at line " + std::to_string(p.line) + ")");
        }
    }

    void resolveLinks(ModuleDescription& module) const
    {
        for (const PendingLink& l : pending_) {
            PluginDescription& panel = module.plugins[l.plugin];
            PinDescription& pin = panel.pins[l.pin];
            // A panel's links always go to the processor with the panel's own identifier; the
            // attribute names only the pin.
            const PluginDescription* processor = module.find(panel.identifier, PluginKind::Processor);
            if (!processor)
                fail(l.line, "pin " + inQuotes(pin.name) + " is linked to the processor " +
                                 inQuotes(panel.identifier) + ", which this file does not describe");

            const PinDescription* target = nullptr;
            // The target is non-empty, so [0] exists. "2" means processor pin 2 and must be less
            // than the processor's pin count; any other text is looked up by name.
            if (l.target[0] >= '0' && l.target[0] <= '9') {
                int32_t index = -1;
                auto r = std::from_chars(l.target.data(), l.target.data() + l.target.size(), index);
                if (r.ec == std::errc() && r.ptr == l.target.data() + l.target.size() && index >= 0 &&
                    static_cast<std::size_t>(index) < processor->pins.size())
                    target = &processor->pins[static_cast<std::size_t>(index)];
                if (!target)
                    fail(l.line, "pin " + inQuotes(pin.name) + " is linked to processor pin " + l.target +
                                     ", which does not exist (the processor has " +
                                     std::to_string(processor->pins.size()) + " pins)");
            } else {
                target = processor->findPin(l.target);
                if (!target)
                    fail(l.line, "pin " + inQuotes(pin.name) + " is linked to processor pin " + inQuotes(l.target) +
                                     ", which does not exist");
            }

            const std::string link = "pin " + inQuotes(pin.name) +
                                     (l.sender == LinkSender::Panel ? " sends to" : " receives from") +
                                     " processor pin " + inQuotes(target->name);
            // Example: a panel pin with sendsTo must be out, and the processor pin it names must
            // not be out. With receivesFrom it is the reverse: the panel pin is in and the
            // processor pin must not be in.
            const PinDirection panelSide = l.sender == LinkSender::Panel ? PinDirection::Out : PinDirection::In;
            if (pin.direction != panelSide)
                fail(l.line, link + ", so its direction must be " + pinDirectionName(panelSide));
            if (target->direction == panelSide)
                fail(l.line, link + ", whose direction is " + pinDirectionName(target->direction));
            if (target->type != pin.type)
                fail(l.line, link + ", whose data type is " + pinTypeName(target->type) + ", not " +
                                 pinTypeName(pin.type));
            // Only the target's index is stored. The panel pin's own position is implied by where
            // it sits.
            pin.link = PinLink{l.sender, target->index};
        }
    }

    std::string_view text_;
    std::filesystem::path file_;
    std::vector<std::size_t> lineStarts_;
    pugi::xml_document doc_;
    std::uintptr_t base_ = 0;
    std::size_t current_ = 0;  // index of the class being read
    std::vector<PendingLink> pending_;
};

} // namespace

DescriptionError::DescriptionError(std::filesystem::path file, int line, std::string cause)
    : HostError(file.string() + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + cause),
      file_(std::move(file)),
      line_(line),
      cause_(std::move(cause))
{
}

// Returns the first match. readPlugin refuses repeated names, so in a parsed description there is
// at most one.
const PinDescription* PluginDescription::findPin(std::string_view name) const
{
    for (const PinDescription& p : pins)
        if (p.name == name)
            return &p;
    return nullptr;
}

const PluginDescription* ModuleDescription::find(std::string_view identifier, PluginKind kind) const
{
    for (const PluginDescription& p : plugins)
        if (p.identifier == identifier && p.kind == kind)
            return &p;
    return nullptr;
}

ModuleDescription parseDescription(std::string_view text, const std::filesystem::path& file)
{
    return Parser(text, file).run();
}

ModuleDescription parseDescriptionFile(const std::filesystem::path& file)
{
    // A description is a small text: a FIFO, a device or a folder is refused at once, a huge file
    // before it is read.
    if (const std::string why = unreadableReason(file, kDescriptionFileLimit); !why.empty())
        throw DescriptionError(file, 0, why);
    std::string text;
    try {
        text = readWholeFile(file, kDescriptionFileLimit, "the description");
    } catch (const HostError& e) {
        // Drops the first file.string().size() + 2 characters, the path and the ": " the message
        // is taken to begin with, so that DescriptionError's own prefix does not repeat the path.
        throw DescriptionError(file, 0, std::string(e.what()).substr(file.string().size() + 2));
    }
    return parseDescription(text, file);
}

std::filesystem::path descriptionFileFor(const std::filesystem::path& moduleFile)
{
    std::filesystem::path p = moduleFile;
    // Example: "dir/module.bin" becomes "dir/module.xml". A path with no extension gets ".xml"
    // appended.
    p.replace_extension(".xml");
    return p;
}

std::vector<uint8_t> rawPinValue(const PinValue& value)
{
    std::vector<uint8_t> raw;
    // Writes low byte first, regardless of the host's byte order.
    auto put32 = [&](uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            raw.push_back(static_cast<uint8_t>(v >> shift));
    };
    // Little-endian wire form: a bool is one byte; an int 1 becomes 01 00 00 00; a float is its
    // IEEE bits, so 1.0f becomes 00 00 80 3F; text is UTF-16 code units low byte first, with no
    // terminator. monostate gives an empty vector.
    if (const auto* b = std::get_if<bool>(&value)) {
        raw.push_back(*b ? 1 : 0);
    } else if (const auto* i = std::get_if<int32_t>(&value)) {
        put32(static_cast<uint32_t>(*i));
    } else if (const auto* f = std::get_if<float>(&value)) {
        uint32_t bits = 0;
        std::memcpy(&bits, f, 4);
        put32(bits);
    } else if (const auto* t = std::get_if<std::u16string>(&value)) {
        for (char16_t c : *t) {
            raw.push_back(static_cast<uint8_t>(c & 0xFF));
            raw.push_back(static_cast<uint8_t>(c >> 8));
        }
    }
    return raw;
}

PinValue pinValueFromRaw(PinType type, const uint8_t* data, size_t size)
{
    uint32_t bits = 0;
    // Bytes are only assembled for size 4; data is read only when the size fits the type.
    if (size == 4)
        bits = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    switch (type) {
    case PinType::Bool:
        if (size == 1)
            return data[0] != 0;
        break;
    case PinType::Int:
        if (size == 4)
            return static_cast<int32_t>(bits);
        break;
    case PinType::Float:
        if (size == 4) {
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        break;
    case PinType::Text:
        // Text needs an even byte count, one code unit per pair. Size 0 gives an empty string
        // without touching data.
        if (size % 2 == 0) {
            std::u16string text(size / 2, u'\0');
            for (size_t i = 0; i < text.size(); ++i)
                text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
            return text;
        }
        break;
    default:
        break;
    }
    // A size that does not fit the type, or a stream type, gives monostate rather than a partial
    // value.
    return std::monostate{};
}

const char* pluginKindName(PluginKind kind)
{
    return nameOf(kKinds, static_cast<int32_t>(kind));
}

const char* pinDirectionName(PinDirection direction)
{
    return nameOf(kDirections, static_cast<int32_t>(direction));
}

const char* pinTypeName(PinType type)
{
    return nameOf(kTypes, static_cast<int32_t>(type));
}

std::string formatPinValue(const PinValue& value)
{
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? "true" : "false";
    if (const auto* i = std::get_if<int32_t>(&value))
        return std::to_string(*i);
    if (const auto* f = std::get_if<float>(&value)) {
        char buffer[32];
        // to_chars without a format gives the shortest text that reads back to the same float, so
        // 0.1f prints as "0.1".
        auto r = std::to_chars(buffer, buffer + sizeof buffer, *f);
        return std::string(buffer, r.ptr);
    }
    // Text is narrowed and quoted, so it stands apart in messages. monostate formats as "".
    if (const auto* t = std::get_if<std::u16string>(&value))
        return inQuotes(narrow(*t));
    return {};
}

} // namespace pmhost
