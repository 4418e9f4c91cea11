/*
 * Builds that are not Windows test no first-generation panel: windowPanelsTestedHere is false,
 * every such test through runWindowPanelTest skips the whole class with one line, and the services
 * object holds nothing.
 */
#include "validate/window_panel_tests.h"

namespace pmhost::validate {

bool windowPanelsTestedHere()
{
    return false;
}

void skipWindowPanel(const Subject&, TestContext& context)
{
    context.skipClass("a first-generation panel (IMpUserInterface, as on the window-based bases): its tests need the "
                      "Windows build (pmhost.exe validate)");
}

struct WindowPanelServices::Services {};

WindowPanelServices::WindowPanelServices(GuiHost&)
{
}

WindowPanelServices::~WindowPanelServices() = default;

std::vector<NamedInterface> windowPanelInterfaces()
{
    return {};
}

void runWindowPanelTest(const char*, const ModuleLibrary&, const Subject& subject, TestContext& context)
{
    skipWindowPanel(subject, context);
}

} // namespace pmhost::validate
