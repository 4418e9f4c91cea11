#pragma once
// How the control window reads and writes a row's value: where a slider's value sits along its
// track (a linear or a log scale), the value a place on the track stands for, the text the row
// shows (a number in the pin's unit, or the name the description gives it), and what a number
// typed into the row's value box means.
//
// The scale: a float pin in a unit of time or frequency ("ms", "s", "Hz", "kHz") whose range
// starts at or above 0 and spans more than two decades (its maximum at least 100 times its
// minimum, or a minimum of 0) has a log scale; every other slider is linear. With a minimum
// above 0 the track is geometric from end to end (each step along it multiplies the value by the
// same amount); with a minimum of 0 it is the log scale of a range 1000 to 1 moved down to start
// at 0, value = max * (1000^f - 1) / 999 at the fraction f along the track, so the first tenth of
// the track holds the first 0.1 % of the range and the last tenth the top half.
//
// Plain data work, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "description/pin_description.h"

namespace pmhost {

// A row's number: its range, scale and how it is named. Filled from the description.
struct ControlScale {
    PinType type = PinType::Float;
    double minimum = 0;
    double maximum = 1;
    bool logarithmic = false;
    double ratio = 1;                  // the log scale's R: value = min + (max - min) (R^f - 1) / (R - 1)
    std::string unit;                  // "" for none
    std::vector<std::string> choices;  // names of the int values from minimum on
};

// The scale of `pin` as the description gives it: its limits, or where one is not given 0 to 1
// for a float and 0 to 127 for an int, widened to take in the default (a range of one value
// reaching one step above it); log where the rule above asks.
ControlScale scaleOf(const PinDescription& pin);

// Where `value` sits along the track, 0 to 1 (clamped; 0 for a value that is not a number).
double fractionOfValue(const ControlScale& scale, double value);
// The value at `fraction` along the track (clamped to 0..1), as raw bytes of the pin's type;
// an int rounds to the nearest whole value.
std::vector<uint8_t> valueAtFraction(const ControlScale& scale, double fraction);

// The number in raw bytes of an int or float value; `otherwise` when they are not one.
double numberOf(const ControlScale& scale, const std::vector<uint8_t>& raw, double otherwise);

// The number as the row shows it: four significant figures at most, no trailing zeros
// ("0.25", "375", "10000", "0.001"), followed by the unit ("375 ms"); an int named by the
// description shows its name ("saw").
std::string numberText(const ControlScale& scale, double value);

// What a number typed into the value box means: a decimal number, optionally followed by the
// unit ("12.5", "12.5 ms"), or for a named int one of its names (any case). Held to the range,
// an int rounded. Nothing for text that is neither.
std::optional<std::vector<uint8_t>> typedValue(const ControlScale& scale, std::string_view text);

} // namespace pmhost
