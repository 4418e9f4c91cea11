/*
 * Joins a loaded module to its parsed description: loading fails when either part fails, pick
 * chooses a class from the description, and the check turns checkModule's reports into one error.
 */
#include "description/described_module.h"

#include "core/host_error.h"
#include "description/description_check.h"

namespace pmhost {

const PluginDescription& DescribedModule::pick(PluginKind kind, const std::string& identifier) const
{
    for (const PluginDescription& plugin : description.plugins) {
        // The first class in description order wins; an empty identifier matches any class of the
        // kind.
        if (plugin.kind == kind && (identifier.empty() || plugin.identifier == identifier))
            return plugin;
    }
    throw HostError(description.file.string() + ": describes no " + pluginKindName(kind) +
                    (identifier.empty() ? std::string() : " \"" + identifier + "\""));
}

DescribedModule loadDescribedModule(const std::filesystem::path& module)
{
    DescribedModule described;
    // The library is loaded first, so a module that cannot load fails before its description is
    // looked for.
    described.library = ModuleLibrary::load(module);
    const std::filesystem::path file = descriptionFileFor(module);
    if (!std::filesystem::exists(file))
        throw HostError(module.string() + ": no description beside it (" + file.string() +
                        "), so its pins are unknown");
    described.description = parseDescriptionFile(file);
    return described;
}

void checkDescribedModule(const DescribedModule& module)
{
    std::string found;
    // Every disagreement of every class is gathered, each on its own indented line, so one error
    // lists them all.
    for (const ClassReport& report : checkModule(*module.library, module.description, standardClassChecks()))
        for (const Disagreement& d : report.disagreements)
            found += "\n  " + module.description.file.string() + ":" + std::to_string(d.line) + ": " + d.cause;
    if (!found.empty())
        throw HostError(module.library->file().string() + ": disagrees with its description:" + found);
}

std::vector<RunnerPin> runnerPins(const PluginDescription& plugin, bool audioStreaming)
{
    std::vector<RunnerPin> pins;
    pins.reserve(plugin.pins.size());
    for (const PinDescription& pin : plugin.pins) {
        RunnerPin p;
        p.dataType = static_cast<int32_t>(pin.type);
        p.direction = static_cast<int32_t>(pin.direction);
        // Every pin gets the streaming flag, whatever its type or direction.
        p.initialValue = rawPinValue(pin.defaultValue);
        p.initialStreaming = audioStreaming;
        pins.push_back(std::move(p));
    }
    return pins;
}

} // namespace pmhost
