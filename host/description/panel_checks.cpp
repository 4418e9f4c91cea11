/*
 * Holds two checks of a panel against its description. checkPanelPins runs as a ClassCheck on a
 * created panel: it sends each described pin its default value through setPin and records every
 * refusal at the pin's line. intValueFault judges a 4-byte value that a panel sent on a pin
 * described int, and is otherwise independent of the check.
 */
#include "description/panel_checks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "abi/gui.h"
#include "core/ref.h"

namespace pmhost {

std::string intValueFault(const PinDescription& pin, const uint8_t* bytes, int32_t size)
{
    // Only a 4-byte int value is judged; any other pin type or size, or a null buffer, yields "",
    // which callers read as no fault.
    if (pin.type != PinType::Int || size != 4 || !bytes)
        return "";
    int32_t v;
    float asFloat;
    std::memcpy(&v, bytes, 4);
    std::memcpy(&asFloat, bytes, 4);
    const int32_t* lo = std::get_if<int32_t>(&pin.minimum);
    const int32_t* hi = std::get_if<int32_t>(&pin.maximum);
    const bool outside = (lo && v < *lo) || (hi && v > *hi);
    // An ordinary float's bits: a normal number of a plausible size, and an int no control takes.
    const float magnitude = std::fabs(asFloat);
    // Worked case: 1.0f has the bits 1065353216, which is above 1 << 23 (8388608) and reads back
    // as a normal float of magnitude 1, so it is flagged. A small int such as 5 reads as a
    // subnormal float, so isnormal rejects it and it is never flagged.
    const bool floatBits = std::isnormal(asFloat) && magnitude >= 1e-6f && magnitude <= 1e7f &&
                           (v > (1 << 23) || v < -(1 << 23));
    if (!outside && !floatBits)
        return "";
    std::string cause = "sent " + std::to_string(v);
    if (outside)
        cause += std::string(", outside its described range ") + (lo ? std::to_string(*lo) : "-2147483648") + " to " +
                 (hi ? std::to_string(*hi) : "2147483647");
    if (floatBits) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(asFloat));
        cause += std::string(": the bits of the float ") + text +
                 ", a float pin on an int description? (MpGuiIntPin sends an int)";
    }
    return cause;
}

void checkPanelPins(const ClassUnderCheck& subject, std::vector<Disagreement>& found)
{
    const PluginDescription& plugin = subject.plugin;
    if (plugin.kind != PluginKind::Panel)
        return;
    const std::string what = "panel \"" + plugin.identifier + "\"";

    // Either generation: both take pin values through a setPin slot of their own.
    auto query = [&](const abi::Guid& iid) {
        void* part = nullptr;
        return subject.object->queryInterface(iid, &part) == abi::kOk ? part : nullptr;
    };
    auto second = Ref<abi::IMpUserInterface2>::adopt(static_cast<abi::IMpUserInterface2*>(query(abi::kIMpUserInterface2)));
    Ref<abi::IMpUserInterface> first;
    if (!second)
        first = Ref<abi::IMpUserInterface>::adopt(static_cast<abi::IMpUserInterface*>(query(abi::kIMpUserInterface)));
    if (!second && !first)
        return; // no panel interface to set pins through (pmhost validate's class.interfaces says so)
    for (const PinDescription& pin : plugin.pins) {
        std::vector<uint8_t> value = rawPinValue(pin.defaultValue);
        // The bytes are the default in the pin's wire form. An empty buffer is only kept for text,
        // where size 0 with null data is an empty string.
        if (value.empty() && pin.type != PinType::Text)
            value.assign(pin.type == PinType::Bool ? 1 : 4, 0); // the zero value of the type
        const auto size = static_cast<int32_t>(value.size());
        const void* data = value.empty() ? nullptr : value.data();
        const int32_t code = second ? second->setPin(pin.index, 0, size, data) : first->setPin(pin.index, 0, size, data);
        // Every refused pin adds its own disagreement, so one short panel can yield several, one
        // per missing id.
        if (code != abi::kOk)
            found.push_back({pin.line, "pin " + std::to_string(pin.index) + " \"" + pin.name + "\" is not a pin of " +
                                           what + " (setPin result " + std::to_string(code) +
                                           "): the panel has fewer pins than described; is an initializePin missing?"});
    }
}

} // namespace pmhost
