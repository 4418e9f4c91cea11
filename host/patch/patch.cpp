/*
 * Lookups and time conversions on a resolved patch, and the building of a one-instance patch
 * around a single module class.
 */
#include "patch/patch.h"

#include <algorithm>
#include <cmath>

namespace pmhost {

// pin must name an existing instance and pin index; neither is checked.
std::string Patch::pinName(PinRef pin) const
{
    const PatchInstance& inst = instances[static_cast<size_t>(pin.instance)];
    return inst.name + "." + inst.pin(pin.pin).name;
}

int64_t PatchTime::sampleAt(int32_t rate, int32_t patchRate) const
{
    if (!inSeconds && rate == patchRate)
        return sample;
    // The product is checked before it is rounded.
    const double at = inSeconds ? seconds * rate
                                : static_cast<double>(sample) * (static_cast<double>(rate) / patchRate);
    return at < static_cast<double>(kLastSample) ? std::llround(at) : kLastSample;
}

int32_t Patch::findInstance(const std::string& name) const
{
    for (size_t i = 0; i < instances.size(); ++i)
        if (instances[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

Patch oneInstancePatch(const std::filesystem::path& module, PluginKind kind, const std::string& identifier,
                       const std::string& name)
{
    Patch patch;
    patch.file = module;
    PatchModule m;
    m.name = module.stem().string();
    m.file = module;
    m.loaded = std::make_shared<const DescribedModule>(loadDescribedModule(module));
    PatchInstance instance;
    instance.name = name;
    instance.kind = kind;
    // plugin points into the description owned by m.loaded, so it stays valid after m is moved
    // into the patch; module stays 0, the only module.
    instance.plugin = &m.loaded->pick(kind, identifier);
    patch.modules.push_back(std::move(m));
    patch.instances.push_back(instance);
    return patch;
}

// At 48000 Hz, seconds 2.5 gives 120000; with no seconds, a longest file of 96000 samples and tail
// 0.5 give 96000 + 24000 = 120000.
int64_t Patch::totalSamples() const
{
    if (settings.seconds)
        return std::llround(*settings.seconds * settings.sampleRate);
    if (inputFiles.empty())
        return settings.sampleRate;
    int64_t longest = 0;
    for (const InputFileLength& f : inputFiles)
        longest = std::max(longest, f.samples);
    return longest + std::llround(settings.tail * settings.sampleRate);
}

} // namespace pmhost
