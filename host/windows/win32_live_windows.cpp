// LiveWindows on Win32 (live_windows.h): the panels' windows (win32_panel_window.h) and the
// control window (win32_control_window.h), kept as window_set.h keeps them, their messages pumped
// on the user-interface thread. A desktop does not go away under a running program as an X
// display can.

#include "windows/win32_control_window.h"
#include "windows/win32_panel_window.h"
#include "windows/window_set.h"

namespace pmhost {

namespace {

class Win32LiveWindows final : public WindowSet<Win32PanelWindow, Win32ControlWindow> {
public:
    void open(const Patch& patch, PanelSide& panelSide, LiveValueQueue& toProcessors, LiveValueQueue* watched,
              bool panels, bool controls, const std::string& programName) override
    {
        openWindows(
            patch, watched, panels, controls, programName,
            [&](int32_t instance, int left, int top, const std::string& title) {
                const PatchInstance& inst = patch.instances[static_cast<size_t>(instance)];
                return std::make_unique<Win32PanelWindow>(panelSide, instance, left, top, inst.width, inst.height,
                                                          title);
            },
            [&](int left, int top, const std::string& title) {
                return std::make_unique<Win32ControlWindow>(patch, toProcessors, left, top, title);
            });
    }

    bool handleEvents() override
    {
        pumpPanelWindows(0);
        return true;
    }

    void wait(int milliseconds) override { pumpPanelWindows(milliseconds); }

    std::string lost() const override { return {}; }
    void onLost(std::function<void()>) override {}
};

} // namespace

bool liveWindowsAvailable()
{
    return true;
}

std::unique_ptr<LiveWindows> connectLiveWindows()
{
    return std::make_unique<Win32LiveWindows>();
}

} // namespace pmhost
