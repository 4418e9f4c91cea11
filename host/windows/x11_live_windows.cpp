// LiveWindows on X11 (live_windows.h): the panels' windows (panel_window.h) and the control
// window (control_window.h) on one display (panel_display.h), kept as window_set.h keeps them.

#include "windows/control_window.h"
#include "windows/panel_display.h"
#include "windows/panel_window.h"
#include "windows/window_set.h"

// Xlib's macros (Bool, None, ...) after every header that might use those words.
#include <X11/Xlib.h>

namespace pmhost {

namespace {

// Keeps the panel and control windows as WindowSet keeps them, and adds the X11 parts: making them
// on one PanelDisplay, handing out events, waiting, and reporting a lost connection.
class X11LiveWindows final : public WindowSet<PanelWindow, ControlWindow> {
public:
    void open(const Patch& patch, PanelSide& panelSide, LiveValueQueue& toProcessors, LiveValueQueue* watched,
              bool panels, bool controls, const std::string& programName) override
    {
        openWindows(
            patch, watched, panels, controls, programName,
            [&](int32_t instance, int left, int top, const std::string& title) {
                // The index comes from openWindows; the patch instance gives the window its own
                // width and height.
                const PatchInstance& inst = patch.instances[static_cast<size_t>(instance)];
                return std::make_unique<PanelWindow>(display_, panelSide, instance, left, top, inst.width, inst.height,
                                                     title, programName);
            },
            [&](int left, int top, const std::string& title) {
                return std::make_unique<ControlWindow>(display_, patch, toProcessors, left, top, title);
            });
    }

    bool handleEvents() override
    {
        // Drains every queued event, checking the display again after each XNextEvent and stopping
        // at once when it reports lost.
        while (!display_.lost() && XPending(display_.display()) > 0) {
            XEvent event;
            XNextEvent(display_.display(), &event);
            if (display_.lost())
                break;
            // The control window sees each event first; otherwise the first panel window whose
            // handle() takes it ends the search, and an event no window takes is dropped.
            if (controls_ && controls_->handle(event))
                continue;
            for (auto& w : windows_)
                if (w->handle(event))
                    break;
        }
        return !display_.lost();
    }

    void wait(int milliseconds) override { display_.waitForEvents(milliseconds); }

    std::string lost() const override
    {
        // An empty string means the display is still connected.
        return display_.lost() ? "the connection to the X display \"" + display_.name() + "\" was lost" : "";
    }
    void onLost(std::function<void()> action) override { display_.onLost(std::move(action)); }

private:
    PanelDisplay display_;
};

} // namespace

bool liveWindowsAvailable()
{
    return true;
}

std::unique_ptr<LiveWindows> connectLiveWindows()
{
    return std::make_unique<X11LiveWindows>();
}

} // namespace pmhost
