/*
 * Turns the hexadecimal text a patch gives for MIDI bytes into raw bytes, and checks an int or
 * float pin value against the minimum and maximum in the pin's description. Both report a problem
 * as text: a HostError for bad MIDI text, a message for an out-of-range value.
 */
#include "patch/patch_values.h"

#include "core/host_error.h"

namespace pmhost {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

template <typename T>
bool below(const PinValue& value, const PinValue& limit)
{
    // A limit of another type, or none at all, does not bound the value.
    return std::holds_alternative<T>(limit) && std::get<T>(value) < std::get<T>(limit);
}

} // namespace

std::vector<uint8_t> midiBytesFromText(std::string_view text)
{
    std::vector<uint8_t> bytes;
    size_t i = 0;
    // Spaces may come between pairs but not within one: "903C64" and "90 3C 64" give the same
    // bytes, but "9 0" fails because its low digit is a space.
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const int high = hexDigit(text[i]);
        // An odd trailing digit has no partner, so "90 3" is refused.
        const int low = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0)
            throw HostError("MIDI bytes \"" + std::string(text) + "\": write each byte as two hexadecimal digits, such as 90 3C 64");
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        i += 2;
    }
    // Text made only of spaces is also refused here.
    if (bytes.empty())
        throw HostError("MIDI bytes \"\": no bytes");
    return bytes;
}

std::string outsideLimits(const PinDescription& pin, const PinValue& value)
{
    bool low = false;
    bool high = false;
    if (std::holds_alternative<int32_t>(value)) {
        low = below<int32_t>(value, pin.minimum);
        // This is the same test as below, with the two sides swapped.
        high = std::holds_alternative<int32_t>(pin.maximum) && std::get<int32_t>(pin.maximum) < std::get<int32_t>(value);
    } else if (std::holds_alternative<float>(value)) {
        low = below<float>(value, pin.minimum);
        high = std::holds_alternative<float>(pin.maximum) && std::get<float>(pin.maximum) < std::get<float>(value);
    }
    // Values that are neither int nor float, and values with no limit of their type, always fit.
    if (!low && !high)
        return {};
    return "value " + formatPinValue(value) + " of pin \"" + pin.name + "\" is " + (low ? "below its minimum " + formatPinValue(pin.minimum) : "above its maximum " + formatPinValue(pin.maximum));
}

} // namespace pmhost
