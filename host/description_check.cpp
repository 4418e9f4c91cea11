/*
 * Runs a module's described classes through a list of checks. Each class is created from the
 * library by identifier and kind. A class that does not create gets one disagreement and no
 * checks; the others go to every check in the given order. Each class yields one ClassReport, in
 * file order.
 */
#include "description_check.h"

#include "processor_checks.h"

namespace pmhost {

std::vector<ClassCheck> standardClassChecks()
{
    // The standard list holds a single check, checkProcessorPins.
    return {checkProcessorPins};
}

std::vector<ClassReport> checkModule(const ModuleLibrary& library, const ModuleDescription& module,
                                     const std::vector<ClassCheck>& checks)
{
    std::vector<ClassReport> reports;
    for (const PluginDescription& plugin : module.plugins) {
        ClassReport report;
        report.plugin = &plugin;
        CreateResult r = library.create(widen(plugin.identifier), static_cast<int32_t>(plugin.kind));
        report.createResult = r.code;
        // A result of kOk with no object counts as not created, and it gets its own message below,
        // apart from a nonzero result.
        report.created = r.code == abi::kOk && r.object;
        const std::string what = "class \"" + plugin.identifier + "\" of kind " +
                                 std::to_string(static_cast<int32_t>(plugin.kind)) + " (" +
                                 pluginKindName(plugin.kind) + ")";
        if (!report.created) {
            report.disagreements.push_back(
                {plugin.line, r.code == abi::kOk
                                  ? what + " does not create: the factory answered 0 but gave no object"
                                  : what + " does not create (result " + std::to_string(r.code) + ")"});
        } else {
            // The subject carries the created object as a plain pointer, which is valid only while
            // r lives.
            const ClassUnderCheck subject{library, module, plugin, r.object.get()};
            for (const ClassCheck& check : checks)
                check(subject, report.disagreements);
        }
        // r.object releases the created object here, before the next class is created.
        reports.push_back(std::move(report));
    }
    return reports;
}

} // namespace pmhost
