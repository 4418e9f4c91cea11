#pragma once
// Pin values written on the command line: "name=value", read by the pin's data type.

#include <string>
#include <string_view>
#include <vector>

#include "description/pin_description.h"

namespace pmhost {

// A named pin and the raw bytes of its new value.
struct PinAssignment {
    const PinDescription* pin = nullptr;
    std::vector<uint8_t> bytes;
};

// Reads "value" for `pin`: bool "true"/"false"/"1"/"0", int and float as decimal numbers, text
// as it stands (UTF-8). Throws HostError naming the pin when the value does not fit its type,
// or when the pin carries a stream (midi, audio).
std::vector<uint8_t> pinValueFromText(const PinDescription& pin, std::string_view value);

// Reads "name=value" against the pins of `plugin`. Throws HostError for an unknown pin name
// or a value that does not fit.
PinAssignment parsePinAssignment(const PluginDescription& plugin, std::string_view text);

// When `raw` (the pin's raw value) is an int or float outside the limits the description gives
// the pin, or a float that is not a number, says so: "channel = 17 lies outside the described
// range 1 to 16". Empty when the value is inside, or the pin has no limits.
std::string outsideDescribedRange(const PinDescription& pin, const std::vector<uint8_t>& raw);

} // namespace pmhost
