#pragma once
// Tests of first-generation panels (IMpUserInterface without IMpUserInterface2): the panels on
// the window-based bases, which draw in a child window of their own (IMpGraphicsWinGdi) or are
// composited by the host (IPmGraphicsComposited). They are tested as a host of such panels
// drives them: with the window panels' services offered beside the GUI services, a window of the
// host's for the panel's window, GDI painting and window messages for the pointer. That needs
// the Windows build (window_panel_tests_windows.cpp); elsewhere a first-generation panel's
// tests are one line saying so (window_panel_tests_posix.cpp).

#include <memory>
#include <vector>

#include "core/module_library.h"
#include "gui/gui_host.h"
#include "validate/catalogue.h"

namespace pmhost::validate {

// Whether this build tests first-generation panels. When it does not, the class's first test
// skips it with one line that stands for all its tests (skipWindowPanel).
bool windowPanelsTestedHere();
void skipWindowPanel(const Subject& subject, TestContext& context);

// The window panels' services offered through `host` for as long as this lives (nothing
// outside Windows builds): a host of window-based panels offers them to every panel.
class WindowPanelServices {
public:
    explicit WindowPanelServices(GuiHost& host);
    ~WindowPanelServices();
    WindowPanelServices(const WindowPanelServices&) = delete;
    WindowPanelServices& operator=(const WindowPanelServices&) = delete;

private:
    struct Services;
    std::unique_ptr<Services> services_;
};

// The interfaces of the window-based bases, for the query table (none outside Windows builds).
struct NamedInterface {
    abi::Guid iid;
    const char* name;
};
std::vector<NamedInterface> windowPanelInterfaces();

// The panel and class tests of a first-generation panel, by the name of the test they stand
// in for: "panel.pins", "panel.layout", "panel.render", "panel.pointer", "panel.extensions",
// "class.host-references".
void runWindowPanelTest(const char* test, const ModuleLibrary& library, const Subject& subject, TestContext& context);

} // namespace pmhost::validate
