// Fuzz target: the framework's text conversions and the colour reading of text pins. The input
// is read as UTF-8 bytes, as UTF-16 code units and as the text of a colour pin.
// - utf8ToWide never yields a lone surrogate, and converting its result to UTF-8 and back
//   gives the same text.
// - wideToUtf8 of any code units yields UTF-8 that reads back as those units, with each lone
//   surrogate as U+FFFD.
// - fromHexString gives channels from 0 to 1; a text of 6 characters or fewer is opaque.

#include <cmath>
#include <cstdlib>
#include <string>

#include "Drawing_color.h"
#include "mp_string.h"

namespace {

bool highSurrogate(pmi::WideChar c) { return c >= 0xD800 && c < 0xDC00; }
bool lowSurrogate(pmi::WideChar c) { return c >= 0xDC00 && c < 0xE000; }

// The units with every lone surrogate replaced by U+FFFD.
pmi::WideString wellFormed(const pmi::WideString& units)
{
    pmi::WideString out;
    for (size_t i = 0; i < units.size(); ++i) {
        if (highSurrogate(units[i]) && i + 1 < units.size() && lowSurrogate(units[i + 1])) {
            out += units[i];
            out += units[++i];
        } else if (highSurrogate(units[i]) || lowSurrogate(units[i])) {
            out += pmi::WideChar(0xFFFD);
        } else {
            out += units[i];
        }
    }
    return out;
}

bool unit(float v) { return v >= 0.0f && v <= 1.0f; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);

    const pmi::WideString wide = pmi_sdk::utf8ToWide(bytes, size);
    if (wellFormed(wide) != wide)
        std::abort();
    if (pmi_sdk::utf8ToWide(pmi_sdk::wideToUtf8(wide)) != wide)
        std::abort();

    pmi::WideString units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units += pmi::WideChar(data[i] | data[i + 1] << 8);
    if (pmi_sdk::utf8ToWide(pmi_sdk::wideToUtf8(units)) != wellFormed(units))
        std::abort();

    for (const pmi::WideString& text : {units, wide}) {
        const pmi_gui::Color c = pmi_gui::Color::fromHexString(text);
        if (!unit(c.r) || !unit(c.g) || !unit(c.b) || !unit(c.a) || (text.size() <= 6 && c.a != 1.0f))
            std::abort();
    }
    return 0;
}
