#pragma once
// A built module loaded with the description beside it, and the runner's pins for one of its
// processors taken from that description, the way a host wires a processor up.

#include <memory>
#include <string>
#include <vector>

#include "module_library.h"
#include "module_paths.h"
#include "pin_description.h"
#include "processor_runner.h"
#include "text.h"

namespace pmtest {

// The runner's pins for a described processor: data types and directions as described,
// defaults as the initial values; audio inputs start streaming or settled.
inline std::vector<pmhost::RunnerPin> runnerPins(const pmhost::PluginDescription& plugin,
                                                 bool audioStreaming = true)
{
    std::vector<pmhost::RunnerPin> pins;
    for (const pmhost::PinDescription& pin : plugin.pins) {
        pmhost::RunnerPin p;
        p.dataType = static_cast<int32_t>(pin.type);
        p.direction = static_cast<int32_t>(pin.direction);
        p.initialValue = pmhost::rawPinValue(pin.defaultValue);
        p.initialStreaming = audioStreaming;
        pins.push_back(std::move(p));
    }
    return pins;
}

// build/<preset>/modules/<name>.pmx and its description.
struct DescribedModule {
    explicit DescribedModule(const std::string& name)
        : library(pmhost::ModuleLibrary::load(builtModule(name))),
          description(pmhost::parseDescriptionFile(pmhost::descriptionFileFor(builtModule(name))))
    {
    }

    // The description of the processor registered under `identifier` (it must be there).
    const pmhost::PluginDescription& processor(const std::string& identifier) const
    {
        const pmhost::PluginDescription* found =
            description.find(identifier, pmhost::PluginKind::Processor);
        if (!found)
            throw pmhost::HostError(description.file.string() + " describes no processor \"" +
                                    identifier + "\"");
        return *found;
    }

    // A runner for that processor, its pins from the description.
    std::unique_ptr<pmhost::ProcessorRunner> run(const std::string& identifier,
                                                 bool audioStreaming = true,
                                                 pmhost::RunnerOptions options = {}) const
    {
        return std::make_unique<pmhost::ProcessorRunner>(
            *library, pmhost::widen(identifier), runnerPins(processor(identifier), audioStreaming),
            options);
    }

    std::unique_ptr<pmhost::ModuleLibrary> library;
    pmhost::ModuleDescription description;
};

} // namespace pmtest
