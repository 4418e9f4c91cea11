#pragma once
// The pin rounds every panel test of pins runs, whatever the panel's generation: each described
// pin set and notified with values of its type, the ids past the described ones refused, and
// (optimised builds only, which do not stop on them) values of wrong sizes, which the panel must
// take without storing anything beyond its value.

#include <string>
#include <vector>

#include "abi/core.h"
#include "description/pin_description.h"
#include "validate/panel_sends.h"
#include "validate/test_support.h"

namespace pmhost::validate {

// The described defaults, set and notified on every pin as a host first gives them.
template <typename Panel>
void deliverDescribedDefaults(Panel& panel, const Subject& subject, TestContext& context, PanelSends& sends)
{
    for (const PinDescription& pin : subject.plugin->pins) {
        context.step("described default to " + pinLabel(subject, pin.index));
        std::vector<uint8_t> bytes = rawPinValue(pin.defaultValue);
        if (bytes.empty() && pin.type != PinType::Text)
            bytes.assign(static_cast<size_t>(rawSizeOf(pin.type)), 0);
        if (panel.setPinRaw(pin.index, static_cast<int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data()) ==
            abi::kOk)
            panel.notifyPin(pin.index);
    }
    sends.check();
}

// `Panel` has setPinRaw(id, size, data) and notifyPin(id) answering the panel's results. Returns
// the note of a passing test.
template <typename Panel>
std::string runPinRounds(Panel& panel, const Subject& subject, TestContext& context, std::mt19937_64& random,
                         bool checking, PanelSends& sends)
{
    const auto described = static_cast<int32_t>(subject.plugin->pins.size());
    int32_t accepted = 0;
    std::string firstRefused;
    for (const PinDescription& pin : subject.plugin->pins) {
        bool ok = true;
        for (const std::vector<uint8_t>& value : sampleValues(pin, random)) {
            context.step(valueText(pin, value) + " set and notified on " + pinLabel(subject, pin.index));
            const int32_t set =
                panel.setPinRaw(pin.index, static_cast<int32_t>(value.size()), value.empty() ? nullptr : value.data());
            const int32_t notified = panel.notifyPin(pin.index);
            ok = ok && set == abi::kOk && notified == abi::kOk;
        }
        if (ok)
            ++accepted;
        else if (firstRefused.empty())
            firstRefused = pinLabel(subject, pin.index);
        sends.check();
    }
    if (!firstRefused.empty())
        context.fail(firstRefused + " is refused by setPin or notifyPin: the panel registers " + std::to_string(accepted) +
                     " of the " + std::to_string(described) +
                     " described pins (initializePin forgotten for a pin, or a pin described that the code lacks)");
    for (const int32_t id : {described, -1}) {
        context.step("setPin and notifyPin for id " + std::to_string(id));
        const uint8_t zero[4] = {0, 0, 0, 0};
        const int32_t set = panel.setPinRaw(id, 4, zero);
        const int32_t notified = panel.notifyPin(id);
        if (set != abi::kFail || notified != abi::kFail)
            context.fail("pin id " + std::to_string(id) + " answered setPin " + std::to_string(set) + ", notifyPin " +
                         std::to_string(notified) + ": expected -1, the description lists ids 0 to " +
                         std::to_string(described - 1) + " only");
    }
    if (!checking) {
        const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        for (const PinDescription& pin : subject.plugin->pins) {
            const std::vector<int32_t> sizes = pin.type == PinType::Float  ? std::vector<int32_t>{0, 1, 8}
                                               : pin.type == PinType::Bool ? std::vector<int32_t>{0, 4, 2}
                                                                           : std::vector<int32_t>{3, 1};
            for (const int32_t size : sizes) {
                context.step("value of " + std::to_string(size) + " bytes to " + pinLabel(subject, pin.index));
                panel.setPinRaw(pin.index, size, bytes);
                panel.notifyPin(pin.index);
            }
        }
    }
    return std::to_string(described) + " pins set and notified" +
           (checking ? std::string("; checking build: no values of wrong sizes") : ", wrong sizes included");
}

} // namespace pmhost::validate
