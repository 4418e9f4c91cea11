/*
 * Turns a pin description into a ControlScale, then converts between places on a slider's track,
 * numbers, raw pin bytes and the text a row shows or the user types. scaleOf settles the range and
 * the kind of scale once. fractionOfValue and valueAtFraction are inverses over that scale.
 * numberText and typedValue map numbers to text and text to numbers, named int values included. No
 * state is kept between calls.
 */
#include "windows/control_values.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pmhost {

namespace {

// An int32 or float alternative gives its number; any other alternative, such as a limit the
// description leaves out, gives `otherwise`.
double asNumber(const PinValue& value, double otherwise)
{
    if (const auto* i = std::get_if<int32_t>(&value))
        return *i;
    if (const auto* f = std::get_if<float>(&value))
        return *f;
    return otherwise;
}

bool timeOrFrequency(const std::string& unit)
{
    constexpr std::array<std::string_view, 4> units{"ms", "s", "Hz", "kHz"};
    return std::find(units.begin(), units.end(), unit) != units.end();
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

} // namespace

ControlScale scaleOf(const PinDescription& pin)
{
    ControlScale s;
    s.type = pin.type;
    s.unit = pin.unit;
    s.choices = pin.choices;
    const double fallbackMax = pin.type == PinType::Float ? 1.0 : 127.0;
    const double initial = asNumber(pin.defaultValue, 0.0);
    // A missing limit widens to take in the default: an int pin with default 200 and no maximum
    // gets max(127, 200) = 200, and a default of -5 with no minimum gives a minimum of -5.
    s.minimum = asNumber(pin.minimum, std::min(0.0, initial));
    s.maximum = asNumber(pin.maximum, std::max(fallbackMax, initial));
    // Written as a negation so that NaN limits are caught too; a one-value range such as 3..3
    // becomes 3..4.
    if (!(s.maximum > s.minimum))
        s.maximum = s.minimum + 1.0;
    if (pin.type == PinType::Float && timeOrFrequency(pin.unit) && s.minimum >= 0) {
        // A minimum of 0 cannot serve as the base of a geometric ratio, so a fixed R of 1000 is
        // used instead.
        if (s.minimum == 0) {
            s.logarithmic = true;
            s.ratio = 1000;
        } else if (s.maximum >= 100 * s.minimum) {
            s.logarithmic = true;
            s.ratio = s.maximum / s.minimum;
        }
    }
    return s;
}

double fractionOfValue(const ControlScale& s, double v)
{
    if (!std::isfinite(v))
        return 0.0;
    const double linear = std::clamp((v - s.minimum) / (s.maximum - s.minimum), 0.0, 1.0);
    if (!s.logarithmic)
        return linear;
    // This is the inverse of valueAtFraction's curve, f = ln(1 + l(R - 1)) / ln R; with R = 1000,
    // a value a tenth of the way up the range (l = 0.1) sits at ln(100.9) / ln(1000) ≈ 0.668 of
    // the track.
    return std::clamp(std::log1p(linear * (s.ratio - 1)) / std::log(s.ratio), 0.0, 1.0);
}

std::vector<uint8_t> valueAtFraction(const ControlScale& s, double fraction)
{
    const double f = std::clamp(fraction, 0.0, 1.0);
    // along = (R^f - 1) / (R - 1); with R = 1000 and f = 0.5 that is (31.62 - 1) / 999 ≈ 0.0307 of
    // the range.
    const double along = s.logarithmic ? std::expm1(f * std::log(s.ratio)) / (s.ratio - 1) : f;
    // The ends are the range's ends exactly.
    const double v = f >= 1.0 ? s.maximum : s.minimum + along * (s.maximum - s.minimum);
    if (s.type == PinType::Int)
        return rawPinValue(static_cast<int32_t>(std::clamp(std::round(v), s.minimum, s.maximum)));
    return rawPinValue(static_cast<float>(v));
}

double numberOf(const ControlScale& s, const std::vector<uint8_t>& raw, double otherwise)
{
    return asNumber(pinValueFromRaw(s.type, raw.data(), raw.size()), otherwise);
}

std::string numberText(const ControlScale& s, double v)
{
    if (s.type == PinType::Int) {
        // The int's offset from the minimum indexes the names, so choices[0] names the minimum.
        const double index = v - s.minimum;
        if (!s.choices.empty() && index >= 0 && index < static_cast<double>(s.choices.size()))
            return s.choices[static_cast<size_t>(index)];
        const std::string whole = std::to_string(static_cast<long long>(v));
        return s.unit.empty() ? whole : whole + " " + s.unit;
    }
    if (!std::isfinite(v))
        return "?";
    // Four significant figures, and at least the whole part.
    const double magnitude = std::fabs(v);
    // The decimals fall as the magnitude grows, which keeps about four significant figures: 0.25
    // prints "0.2500" and is trimmed to "0.25", and 375 prints "375.0" and is trimmed to "375".
    const int decimals = magnitude >= 1000 ? 0 : magnitude >= 100 ? 1 : magnitude >= 10 ? 2 : magnitude >= 1 ? 3 : 4;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string out = text;
    // Zeros are stripped only after a decimal point; otherwise "10000" would lose its zeros.
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.')
            out.pop_back();
    }
    // A tiny negative such as -0.00001 prints "-0.0000", which trims to "-0" and is shown as "0".
    if (out == "-0")
        out = "0";
    return s.unit.empty() ? out : out + " " + s.unit;
}

std::optional<std::vector<uint8_t>> typedValue(const ControlScale& s, std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    // Names are compared case-insensitively before any number is read, so a name is matched even
    // if it would also read as a number.
    for (size_t i = 0; i < s.choices.size(); ++i)
        if (lowered(s.choices[i]) == lowered(text))
            return rawPinValue(static_cast<int32_t>(s.minimum + static_cast<double>(i)));
    const std::string number(text);
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    // What follows the number is trimmed and must be empty or exactly the unit: with unit "ms",
    // both "12.5 ms" and "12.5ms" pass, but "12.5 s" does not.
    const std::string_view rest = trimmed(std::string_view(number).substr(static_cast<size_t>(end - number.c_str())));
    // This refuses text with no leading number, infinities and NaN, and any trailing text other
    // than the unit.
    if (end == number.c_str() || !std::isfinite(v) || !(rest.empty() || rest == s.unit))
        return std::nullopt;
    // A number out of range is held to the nearer limit rather than refused.
    const double held = std::clamp(v, s.minimum, s.maximum);
    if (s.type == PinType::Int)
        return rawPinValue(static_cast<int32_t>(std::round(held)));
    return rawPinValue(static_cast<float>(held));
}

} // namespace pmhost
