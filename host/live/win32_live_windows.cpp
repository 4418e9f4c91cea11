// LiveWindows on Win32 (live_windows.h): the panels' windows (win32_panel_window.h) and the
// control window (win32_control_window.h), their messages pumped on the user-interface thread. A
// desktop does not go away under a running program as an X display can.

#include <algorithm>
#include <vector>

#include "live/live_windows.h"
#include "live/win32_control_window.h"
#include "live/win32_panel_window.h"

namespace pmhost {

namespace {

// Room between the windows, and above them.
constexpr int kWindowGap = 20;

// Each panel instance gets a window, laid out left to right with kWindowGap between and above
// them, and the control window goes right of the last panel; messages are pumped through
// pumpPanelWindows.
class Win32LiveWindows final : public LiveWindows {
public:
    // Panels of width 100 and 200 land at x 20 and 140, and the control window at 360; each window
    // keeps its instance index so repaint can find it.
    void open(const Patch& patch, PanelSide& panelSide, LiveValueQueue& toProcessors, LiveValueQueue* watched,
              bool panels, bool controls, const std::string& programName) override
    {
        watched_ = watched;
        int left = kWindowGap;
        for (size_t i = 0; panels && i < patch.instances.size(); ++i) {
            const PatchInstance& inst = patch.instances[i];
            if (!inst.isPanel())
                continue;
            windows_.push_back(std::make_unique<Win32PanelWindow>(
                panelSide, static_cast<int32_t>(i), left, kWindowGap, inst.width, inst.height,
                inst.name + " (" + inst.plugin->identifier + ") - " + programName + " play"));
            left += inst.width + kWindowGap;
        }
        if (controls)
            controls_ = std::make_unique<Win32ControlWindow>(patch, toProcessors, left, kWindowGap,
                                                             "controls - " + programName + " play");
    }

    bool handleEvents() override
    {
        // A zero wait pumps only what is already queued; it always reports true because there is
        // no connection here that can be lost.
        pumpPanelWindows(0);
        return true;
    }

    void paint() override
    {
        for (auto& w : windows_) {
            w->collect();
            w->paintIfNeeded();
        }
        // Values reported on watched are drained completely before painting, so each paint shows
        // every value that arrived since the previous one.
        if (controls_) {
            CrossingValue seen;
            while (watched_ && watched_->pop(seen))
                controls_->show(seen);
            controls_->paintIfNeeded();
        }
    }

    void wait(int milliseconds) override { pumpPanelWindows(milliseconds); }

    void repaint(int32_t instance) override
    {
        for (auto& w : windows_)
            if (w->instance() == instance)
                w->repaint();
    }

    bool any() const override { return !windows_.empty() || controls_; }
    // False when nothing was opened, so a run with no windows is never reported as all closed.
    bool allClosed() const override
    {
        return any() && std::all_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->closed(); }) &&
               (!controls_ || controls_->closed());
    }
    std::string howToStop() const override
    {
        return controls_          ? "Ctrl-C, or closing the last window, stops."
               : windows_.empty() ? "Ctrl-C stops."
                                  : "Ctrl-C, or closing the last panel window, stops.";
    }
    std::string closedReason() const override
    {
        return controls_ ? "the last window was closed" : "the last panel window was closed";
    }

    // There is no connection to lose here: lost() stays empty and onLost never calls its action.
    std::string lost() const override { return {}; }
    void onLost(std::function<void()>) override {}
    int64_t lostValues() const override { return lostValues_ + (controls_ ? controls_->lostValues() : 0); }

    // The control window's lost count is added to lostValues_ before the window is destroyed, so
    // lostValues() still includes it after close.
    void close() override
    {
        windows_.clear();
        if (controls_)
            lostValues_ += controls_->lostValues();
        controls_.reset();
    }

private:
    std::vector<std::unique_ptr<Win32PanelWindow>> windows_;
    std::unique_ptr<Win32ControlWindow> controls_;
    LiveValueQueue* watched_ = nullptr;
    int64_t lostValues_ = 0;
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
