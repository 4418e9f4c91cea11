/*
 * Keeps a record of what crossed the host: each entry is a small fixed record in one vector, and
 * its payload bytes go into a single shared byte store that the entry addresses by offset and
 * size. add appends both parts, refusing and counting them instead when the log has a fixed
 * capacity and is full. writeJsonLines and valueText read entries back, using the patch to name
 * pins and to decode payloads by the sending or receiving pin's type. Outside sources are names
 * kept in a side list, which an entry refers to by index. The caller writes the entries out and
 * then calls clear, which empties both stores so the next block starts from offset zero.
 */
#include "engine/event_log.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/text.h"

namespace pmhost {

namespace {

// Two uppercase hex digits per byte, separated by single spaces, so {0x90, 0x3C, 0x64} gives "90
// 3C 64"; a size of zero or less gives an empty string.
std::string hexBytes(const uint8_t* data, int32_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int32_t i = 0; i < size; ++i) {
        if (i)
            text += ' ';
        // The high nibble comes first, then the low one: 0x3C gives '3' then 'C'.
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

// The shortest decimal form that reads back as the same float, as a JSON number.
double shortestFloat(float value)
{
    // std::to_chars for a float with no format writes the shortest text that reads back as the
    // same float, and 32 chars leave room for the terminator. Parsing that text as a double makes
    // 0.1f come out as 0.1 in JSON rather than as the float's exact binary value widened to
    // double, 0.100000001490116...
    char text[32];
    const auto r = std::to_chars(text, text + sizeof(text), value);
    *r.ptr = 0;
    return std::strtod(text, nullptr);
}

} // namespace

// Reserving up front lets add run without allocating until these sizes are passed; in fixed mode
// the reserved capacity is also the hard limit that add checks.
EventLog::EventLog(const Patch& patch, size_t entries, size_t bytes, bool fixedCapacity)
    : patch_(patch), fixed_(fixedCapacity)
{
    entries_.reserve(entries);
    bytes_.reserve(bytes);
}

PinRef EventLog::addSource(std::string name)
{
    sources_.push_back(std::move(name));
    // The name's index in sources_ becomes the pin, paired with kOutsideSource; writeJsonLines
    // looks the name up by that index.
    return PinRef{kOutsideSource, static_cast<int32_t>(sources_.size() - 1)};
}

void EventLog::add(int64_t sample, LogKind kind, PinRef from, PinRef to, const uint8_t* data, int32_t size,
                   bool streaming)
{
    // In fixed mode an entry is refused whole, never truncated, when the entry vector is full or
    // its payload does not fit in the bytes left. For example, with 65536 bytes reserved, 65530
    // used and an 8-byte payload, the entry is dropped and lost_ goes up by one.
    if (fixed_ && (entries_.size() == entries_.capacity() ||
                   static_cast<size_t>(std::max(size, 0)) > bytes_.capacity() - bytes_.size())) {
        ++lost_;
        return;
    }
    LogEntry e;
    e.sample = sample;
    e.kind = kind;
    e.from = from;
    e.to = to;
    e.streaming = streaming;
    // The offset is the payload's position in bytes_, which bytes() adds to the store's start; it
    // stays valid until clear.
    e.offset = static_cast<uint32_t>(bytes_.size());
    // A negative size is stored as 0, so no bytes are copied and data is not read.
    e.size = size > 0 ? size : 0;
    if (e.size > 0)
        bytes_.insert(bytes_.end(), data, data + e.size);
    entries_.push_back(e);
}

void EventLog::clear()
{
    // The vectors keep their capacity after clear, so a fixed log gets all its room back; lost_ is
    // not reset and keeps counting over the log's life.
    entries_.clear();
    bytes_.clear();
}

PinType EventLog::typeOf(const LogEntry& e) const
{
    // The sending pin gives the type when it is a real pin. Otherwise, for values from the patch,
    // the controls or a reload, the receiving pin does, so at least one of the two must be a pin.
    const PinRef typed = e.from.instance >= 0 ? e.from : e.to;
    return patch_.instances[static_cast<size_t>(typed.instance)].pin(typed.pin).type;
}

std::string EventLog::valueText(const LogEntry& e) const
{
    if (e.kind == LogKind::Streaming)
        return e.streaming ? "streaming" : "settled";
    if (e.kind == LogKind::Reload)
        return "reloaded";
    if (e.kind == LogKind::Midi)
        return hexBytes(bytes(e), e.size);
    // When the bytes do not decode as the pin's type the result is monostate, and the raw bytes
    // are shown as hex instead.
    const PinValue value = pinValueFromRaw(typeOf(e), bytes(e), static_cast<size_t>(e.size));
    return std::holds_alternative<std::monostate>(value) ? hexBytes(bytes(e), e.size) : formatPinValue(value);
}

void EventLog::writeJsonLines(std::ostream& out) const
{
    // Indexed by the LogKind value, so this order must follow the enum's order: Value, Midi,
    // Streaming, Reload.
    static const char* kinds[] = {"value", "midi", "streaming", "reload"};
    for (const LogEntry& e : entries_) {
        nlohmann::ordered_json line;
        line["sample"] = e.sample;
        line["kind"] = kinds[static_cast<int>(e.kind)];
        if (e.kind == LogKind::Reload) {
            // For a reload entry, from.pin holds the index of the replaced module, not a pin.
            const PatchModule& module = patch_.modules[static_cast<size_t>(e.from.pin)];
            line["module"] = module.name;
            line["file"] = module.file.string();
            // No indentation gives one line per entry; invalid UTF-8 in a name is replaced rather
            // than making dump throw.
            out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
            continue;
        }
        // An outside source whose index is out of range falls through to the chain below and is
        // written as "patch".
        if (e.from.instance == kOutsideSource && static_cast<size_t>(e.from.pin) < sources_.size())
            line["from"] = sources_[static_cast<size_t>(e.from.pin)];
        else
            line["from"] = e.from.instance >= 0                ? nlohmann::ordered_json(patch_.pinName(e.from))
                           : e.from.instance == kFromControls ? "controls"
                           : e.from.instance == kFromReload   ? "reload"
                                                              : "patch";
        // A destination that is not a pin is written as JSON null.
        line["to"] = e.to.instance >= 0 ? nlohmann::ordered_json(patch_.pinName(e.to)) : nullptr;
        if (e.kind == LogKind::Streaming) {
            line["streaming"] = e.streaming;
        } else if (e.kind == LogKind::Midi) {
            line["bytes"] = hexBytes(bytes(e), e.size);
        } else {
            const PinValue value = pinValueFromRaw(typeOf(e), bytes(e), static_cast<size_t>(e.size));
            // The decoded type chooses the JSON type, with text narrowed from UTF-16. Anything
            // else undecodable is written as hex under "bytes" instead of "value".
            if (const auto* b = std::get_if<bool>(&value))
                line["value"] = *b;
            else if (const auto* i = std::get_if<int32_t>(&value))
                line["value"] = *i;
            else if (const auto* f = std::get_if<float>(&value))
                line["value"] = shortestFloat(*f);
            else if (const auto* t = std::get_if<std::u16string>(&value))
                line["value"] = narrow(*t);
            else
                line["bytes"] = hexBytes(bytes(e), e.size);
        }
        out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
}

} // namespace pmhost
