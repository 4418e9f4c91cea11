/*
 * Turns pin values given as text into the raw bytes pins exchange, and checks int and float values
 * against a pin's described limits. parsePinAssignment splits "name=value", finds the pin and
 * passes the value to pinValueFromText, which reads it by the pin's data type and throws HostError
 * naming the pin when it does not fit. outsideDescribedRange reports rather than throws.
 */
#include "description/pin_value_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/host_error.h"
#include "core/text.h"

namespace pmhost {

namespace {

[[noreturn]] void badValue(const PinDescription& pin, std::string_view value, const char* expected)
{
    throw HostError("pin \"" + pin.name + "\": \"" + std::string(value) + "\" is not " + expected);
}

template <typename T>
std::vector<uint8_t> bytesOf(T value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

} // namespace

std::vector<uint8_t> pinValueFromText(const PinDescription& pin, std::string_view value)
{
    switch (pin.type) {
    case PinType::Bool:
        if (value == "true" || value == "1")
            return {1};
        if (value == "false" || value == "0")
            return {0};
        // badValue never returns, so a value such as "yes" throws here instead of falling into the
        // int case.
        badValue(pin, value, "true, false, 1 or 0");
    case PinType::Int: {
        int32_t v = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        // Rejects partial parses: "12x" stops at 'x', short of the end. "" is refused explicitly,
        // and a value beyond 32 bits, such as "3000000000", sets ec.
        if (ec != std::errc() || end != value.data() + value.size() || value.empty())
            badValue(pin, value, "a 32-bit integer");
        return bytesOf(v);
    }
    case PinType::Float: {
        // strtof: from_chars for float is not in every standard library this builds with.
        const std::string text(value);
        char* end = nullptr;
        const float v = std::strtof(text.c_str(), &end);
        // The whole text must be consumed: "1.5dB" leaves end at 'd' and is refused.
        if (text.empty() || end != text.c_str() + text.size())
            badValue(pin, value, "a number");
        return bytesOf(v);
    }
    case PinType::Text:
        return rawPinValue(PinValue(widen(std::string(value))));
    case PinType::Midi:
    case PinType::Audio:
        break;
    }
    throw HostError("pin \"" + pin.name + "\" carries a " + pinTypeName(pin.type) +
                    " stream and takes no value");
}

PinAssignment parsePinAssignment(const PluginDescription& plugin, std::string_view text)
{
    // Splits at the first '=', so the value keeps any later ones: "title=a=b" assigns "a=b" to
    // title.
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        throw HostError("\"" + std::string(text) + "\": expected name=value");
    const std::string_view name = text.substr(0, equals);
    const PinDescription* pin = plugin.findPin(name);
    if (!pin)
        throw HostError("class \"" + plugin.identifier + "\" has no pin \"" + std::string(name) + "\"");
    return {pin, pinValueFromText(*pin, text.substr(equals + 1))};
}

std::string outsideDescribedRange(const PinDescription& pin, const std::vector<uint8_t>& raw)
{
    if ((pin.type != PinType::Int && pin.type != PinType::Float) || raw.size() != 4)
        return {};
    double value = 0;
    std::string text;
    if (pin.type == PinType::Int) {
        int32_t v;
        std::memcpy(&v, raw.data(), 4);
        value = v;
        text = std::to_string(v);
    } else {
        float v;
        std::memcpy(&v, raw.data(), 4);
        value = v;
        text = formatPinValue(PinValue(v));
    }
    // Reads a limit as double whether it is stored as int or float; an empty limit returns false
    // and leaves that side unbounded.
    auto limit = [](const PinValue& v, double& out) {
        if (const auto* i = std::get_if<int32_t>(&v))
            out = *i;
        else if (const auto* f = std::get_if<float>(&v))
            out = *f;
        else
            return false;
        return true;
    };
    double low = 0, high = 0;
    const bool hasLow = limit(pin.minimum, low), hasHigh = limit(pin.maximum, high);
    const std::string head = pin.name + " = " + text;
    // NaN is tested first: it compares false with every limit, so it gets its own message, and it
    // is reported even when the pin has no limits.
    if (std::isnan(value))
        return head + " is not a number";
    if ((!hasLow || value >= low) && (!hasHigh || value <= high))
        return {};
    // Only a maximum reaches the last branch, since with neither limit the test above has
    // returned. Example: minimum 1, maximum 16 and value 17 give "channel = 17 lies outside the
    // described range 1 to 16".
    std::string range;
    if (hasLow && hasHigh)
        range = formatPinValue(pin.minimum) + " to " + formatPinValue(pin.maximum);
    else if (hasLow)
        range = "from " + formatPinValue(pin.minimum);
    else
        range = "up to " + formatPinValue(pin.maximum);
    return head + " lies outside the described range " + range;
}

} // namespace pmhost
