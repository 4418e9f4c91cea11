#include "patch/prepared_run.h"

#include <algorithm>

namespace pmhost {

PreparedRun prepareRun(const Patch& patch, int32_t sampleRate, int32_t blockSize)
{
    PreparedRun run;
    run.patch = &patch;
    run.sampleRate = sampleRate;
    run.blockSize = blockSize;
    const int32_t patchRate = patch.settings.sampleRate;
    run.messages.reserve(patch.messages.size());
    for (const TimedMessage& m : patch.messages)
        run.messages.push_back({m.time.sampleAt(sampleRate, patchRate), &m});
    run.actions.reserve(patch.actions.size());
    for (const PanelAction& a : patch.actions)
        run.actions.push_back({a.time.sampleAt(sampleRate, patchRate), &a});
    // The patch keeps them in order at its own rate; at another rate a time in seconds and one
    // in samples may round past each other.
    std::stable_sort(run.messages.begin(), run.messages.end(),
                     [](const PreparedRun::Message& a, const PreparedRun::Message& b) { return a.sample < b.sample; });
    std::stable_sort(run.actions.begin(), run.actions.end(),
                     [](const PreparedRun::Action& a, const PreparedRun::Action& b) { return a.sample < b.sample; });
    return run;
}

} // namespace pmhost
