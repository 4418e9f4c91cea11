#include "engine/event_log.h"

#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/text.h"

namespace pmhost {

namespace {

std::string hexBytes(const uint8_t* data, int32_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int32_t i = 0; i < size; ++i) {
        if (i)
            text += ' ';
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

// The shortest decimal form that reads back as the same float, as a JSON number.
double shortestFloat(float value)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof(text), value);
    *r.ptr = 0;
    return std::strtod(text, nullptr);
}

} // namespace

EventLog::EventLog(const Patch& patch, size_t entries, size_t bytes) : patch_(patch)
{
    entries_.reserve(entries);
    bytes_.reserve(bytes);
}

void EventLog::add(int64_t sample, LogKind kind, PinRef from, PinRef to, const uint8_t* data, int32_t size,
                   bool streaming)
{
    LogEntry e;
    e.sample = sample;
    e.kind = kind;
    e.from = from;
    e.to = to;
    e.streaming = streaming;
    e.offset = static_cast<uint32_t>(bytes_.size());
    e.size = size > 0 ? size : 0;
    if (e.size > 0)
        bytes_.insert(bytes_.end(), data, data + e.size);
    entries_.push_back(e);
}

void EventLog::clear()
{
    entries_.clear();
    bytes_.clear();
}

std::string EventLog::valueText(const LogEntry& e) const
{
    if (e.kind == LogKind::Streaming)
        return e.streaming ? "streaming" : "settled";
    if (e.kind == LogKind::Midi)
        return hexBytes(bytes(e), e.size);
    const PinRef typed = e.from.instance >= 0 ? e.from : e.to;
    const PinType type = patch_.instances[static_cast<size_t>(typed.instance)].pin(typed.pin).type;
    const uint8_t* b = bytes(e);
    if (type == PinType::Bool && e.size == 1)
        return b[0] ? "true" : "false";
    if (type == PinType::Int && e.size == 4) {
        int32_t v;
        std::memcpy(&v, b, 4);
        return std::to_string(v);
    }
    if (type == PinType::Float && e.size == 4) {
        float v;
        std::memcpy(&v, b, 4);
        char text[32];
        *std::to_chars(text, text + sizeof(text), v).ptr = 0;
        return text;
    }
    if (type == PinType::Text && e.size % 2 == 0) {
        std::u16string t(static_cast<size_t>(e.size / 2), u'\0');
        std::memcpy(t.data(), b, static_cast<size_t>(e.size));
        return "\"" + narrow(t) + "\"";
    }
    return hexBytes(b, e.size);
}

void EventLog::writeJsonLines(std::ostream& out) const
{
    static const char* kinds[] = {"value", "midi", "streaming"};
    for (const LogEntry& e : entries_) {
        nlohmann::ordered_json line;
        line["sample"] = e.sample;
        line["kind"] = kinds[static_cast<int>(e.kind)];
        line["from"] = e.from.instance >= 0 ? nlohmann::ordered_json(patch_.pinName(e.from)) : "patch";
        line["to"] = e.to.instance >= 0 ? nlohmann::ordered_json(patch_.pinName(e.to)) : nullptr;
        if (e.kind == LogKind::Streaming) {
            line["streaming"] = e.streaming;
        } else if (e.kind == LogKind::Midi) {
            line["bytes"] = hexBytes(bytes(e), e.size);
        } else {
            const PinRef typed = e.from.instance >= 0 ? e.from : e.to;
            const PinType type = patch_.instances[static_cast<size_t>(typed.instance)].pin(typed.pin).type;
            const uint8_t* b = bytes(e);
            if (type == PinType::Bool && e.size == 1) {
                line["value"] = b[0] != 0;
            } else if (type == PinType::Int && e.size == 4) {
                int32_t v;
                std::memcpy(&v, b, 4);
                line["value"] = v;
            } else if (type == PinType::Float && e.size == 4) {
                float v;
                std::memcpy(&v, b, 4);
                line["value"] = shortestFloat(v);
            } else if (type == PinType::Text && e.size % 2 == 0) {
                std::u16string t(static_cast<size_t>(e.size / 2), u'\0');
                std::memcpy(t.data(), b, static_cast<size_t>(e.size));
                line["value"] = narrow(t);
            } else {
                line["bytes"] = hexBytes(b, e.size);
            }
        }
        out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
}

} // namespace pmhost
