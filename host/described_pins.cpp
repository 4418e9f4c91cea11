/*
 * Makes one runner pin per described pin in description order: the type and direction enums as
 * int32, the default through rawPinValue, and the same streaming flag on every pin.
 */
#include "described_pins.h"

namespace pmhost {

std::vector<RunnerPin> runnerPins(const PluginDescription& plugin, bool audioStreaming)
{
    std::vector<RunnerPin> pins;
    pins.reserve(plugin.pins.size());
    for (const PinDescription& pin : plugin.pins) {
        RunnerPin p;
        p.dataType = static_cast<int32_t>(pin.type);
        p.direction = static_cast<int32_t>(pin.direction);
        p.initialValue = rawPinValue(pin.defaultValue);
        p.initialStreaming = audioStreaming;
        pins.push_back(std::move(p));
    }
    return pins;
}

} // namespace pmhost
