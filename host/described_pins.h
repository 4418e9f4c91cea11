#pragma once
// A described processor wired up the way a host does it: the runner's pins from the pin
// description (data types and directions as described, defaults as the initial values).

#include <vector>

#include "pin_description.h"
#include "processor_runner.h"

namespace pmhost {

// Audio inputs start streaming (kind 101) when `audioStreaming`, else settled (kind 102).
std::vector<RunnerPin> runnerPins(const PluginDescription& plugin, bool audioStreaming = true);

} // namespace pmhost
