// Presses a live run logged, put back into the demo patch as pointer actions of the offline run,
// so the offline engine can be given the same timed events the live run's processors got.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "patch/patch.h"

namespace pmtest {

// Adds a press or release at each logged sample, on the instance's panel at (x, y).
inline void addPresses(pmhost::Patch& demo, const std::vector<std::pair<int64_t, bool>>& presses,
                       const char* instance, float x, float y)
{
    for (const auto& [sample, down] : presses) {
        pmhost::PanelAction a;
        a.time = pmhost::PatchTime::ofSample(sample);
        a.instance = demo.findInstance(instance);
        a.kind = down ? pmhost::PanelAction::Kind::PointerDown : pmhost::PanelAction::Kind::PointerUp;
        a.flags = down ? 0x10010 : 0x10000;
        a.x = x;
        a.y = y;
        demo.actions.push_back(a);
    }
}

// Puts the actions in time order (actions at one sample keep their order).
inline void sortActions(pmhost::Patch& demo)
{
    const int32_t rate = demo.settings.sampleRate;
    std::stable_sort(demo.actions.begin(), demo.actions.end(),
                     [rate](const pmhost::PanelAction& a, const pmhost::PanelAction& b) {
                         return a.time.sampleAt(rate, rate) < b.time.sampleAt(rate, rate);
                     });
}

} // namespace pmtest
