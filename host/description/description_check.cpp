#include "description/description_check.h"

#include "abi/gui.h"
#include "gui/gui_host.h"
#include "description/panel_checks.h"
#include "description/processor_checks.h"

namespace pmhost {

namespace {

// Starts a created second-generation panel as the host starts every panel before anything else:
// hands it the host's GUI services and initialises it, once. A panel may rely on that before its
// last release (the earlier GUI framework revision stops a checking build otherwise). Whether
// it accepts the services is not this check's concern. Other panels are left as created.
void startPanel(const Ref<abi::IMpUnknown>& object, GuiHost& host)
{
    if (Ref<abi::IMpUserInterface2> ui = object.query<abi::IMpUserInterface2>(abi::kIMpUserInterface2)) {
        ui->setHost(host.object());
        ui->initialize();
    }
}

} // namespace

std::vector<ClassCheck> standardClassChecks()
{
    return {checkProcessorPins, checkPanelPins};
}

std::vector<ClassReport> checkModule(const ModuleLibrary& library, const ModuleDescription& module,
                                     const std::vector<ClassCheck>& checks)
{
    std::vector<ClassReport> reports;
    for (const PluginDescription& plugin : module.plugins) {
        GuiHost guiHost; // a panel's services: declared first, so they outlive the panel
        ClassReport report;
        report.plugin = &plugin;
        CreateResult r = library.create(widen(plugin.identifier), static_cast<int32_t>(plugin.kind));
        report.createResult = r.code;
        report.created = r.code == abi::kOk && r.object;
        const std::string what = "class \"" + plugin.identifier + "\" of kind " +
                                 std::to_string(static_cast<int32_t>(plugin.kind)) + " (" +
                                 pluginKindName(plugin.kind) + ")";
        if (!report.created) {
            report.disagreements.push_back(
                {plugin.line, r.code == abi::kOk
                                  ? what + " does not create: the factory answered 0 but gave no object"
                                  : r.code == abi::kFail
                                  ? what + " does not create (result -1: its constructor threw, or a second class "
                                           "is registered under this identifier and kind)"
                                  : what + " does not create (result " + std::to_string(r.code) + ")"});
        } else {
            if (plugin.kind == PluginKind::Panel)
                startPanel(r.object, guiHost);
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
