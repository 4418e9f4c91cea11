#pragma once
// A module together with the description beside it, as the host's commands use it: loaded,
// parsed, and a class of it picked by kind; and a described processor's pins for the runner.

#include <memory>
#include <string>
#include <vector>

#include "core/module_library.h"
#include "description/pin_description.h"
#include "audio/processor_runner.h"

namespace pmhost {

struct DescribedModule {
    std::unique_ptr<ModuleLibrary> library;
    ModuleDescription description;

    // The class of `kind` named `identifier`, or the first of that kind when `identifier` is
    // empty. HostError naming the description when there is none.
    const PluginDescription& pick(PluginKind kind, const std::string& identifier) const;
};

// Loads the module and parses its description. HostError when either fails, or when the
// module has no description beside it (its pins are then unknown).
DescribedModule loadDescribedModule(const std::filesystem::path& module);

// Checks the module against its description as `pmhost info` does (every described class
// creates, a processor accepts every described pin). HostError listing each disagreement as
// "file:line: cause" when they disagree.
void checkDescribedModule(const DescribedModule& module);

// The runner's pins for a described processor: data types and directions as described,
// defaults as the initial values. Audio inputs start streaming (kind 101) when
// `audioStreaming`, else settled (kind 102).
std::vector<RunnerPin> runnerPins(const PluginDescription& plugin, bool audioStreaming = true);

} // namespace pmhost
