#include "patch/patch.h"

#include <cmath>

namespace pmhost {

std::string Patch::pinName(PinRef pin) const
{
    const PatchInstance& inst = instances[static_cast<size_t>(pin.instance)];
    return inst.name + "." + inst.pin(pin.pin).name;
}

int32_t Patch::findInstance(const std::string& name) const
{
    for (size_t i = 0; i < instances.size(); ++i)
        if (instances[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

int64_t Patch::totalSamples() const
{
    return std::llround(settings.seconds * settings.sampleRate);
}

} // namespace pmhost
