#pragma once
// A built module loaded with the description beside it, and the runner's pins for one of its
// processors taken from that description, the way a host wires a processor up.

#include <memory>
#include <string>
#include <vector>

#include "description/described_module.h"
#include "core/module_library.h"
#include "module_paths.h"
#include "description/pin_description.h"
#include "audio/processor_runner.h"
#include "core/text.h"

namespace pmtest {

// build/<preset>/modules/<name>.pmx and its description.
struct DescribedModule : pmhost::DescribedModule {
    explicit DescribedModule(const std::string& name)
        : pmhost::DescribedModule(pmhost::loadDescribedModule(builtModule(name)))
    {
    }

    // The description of the processor registered under `identifier` (it must be there).
    const pmhost::PluginDescription& processor(const std::string& identifier) const
    {
        return pick(pmhost::PluginKind::Processor, identifier);
    }

    // A runner for that processor, its pins from the description.
    std::unique_ptr<pmhost::ProcessorRunner> run(const std::string& identifier,
                                                 bool audioStreaming = true,
                                                 pmhost::RunnerOptions options = {}) const
    {
        return std::make_unique<pmhost::ProcessorRunner>(
            *library, pmhost::widen(identifier), pmhost::runnerPins(processor(identifier), audioStreaming),
            options);
    }
};

} // namespace pmtest
