// LiveWindows on X11 (live_windows.h): the panels' windows (panel_window.h) and the control
// window (control_window.h) on one display (panel_display.h).

#include <algorithm>
#include <vector>

#include "live/control_window.h"
#include "live/live_windows.h"
#include "live/panel_display.h"
#include "live/panel_window.h"

// Xlib's macros (Bool, None, ...) after every header that might use those words.
#include <X11/Xlib.h>

namespace pmhost {

namespace {

// Room between the windows, and above them.
constexpr int kWindowGap = 20;

// Every window shares display_, so one lost connection affects them all; lost() and handleEvents
// report it, and onLost hands the action to the display.
class X11LiveWindows final : public LiveWindows {
public:
    // Windows are placed left to right at the top, each panel kWindowGap after the previous one
    // and the control window after the last panel: widths 100 and 200 give x 20, 140 and 360.
    void open(const Patch& patch, PanelSide& panelSide, LiveValueQueue& toProcessors, LiveValueQueue* watched,
              bool panels, bool controls, const std::string& programName) override
    {
        watched_ = watched;
        int left = kWindowGap;
        for (size_t i = 0; panels && i < patch.instances.size(); ++i) {
            const PatchInstance& inst = patch.instances[i];
            if (!inst.isPanel())
                continue;
            windows_.push_back(std::make_unique<PanelWindow>(
                display_, panelSide, static_cast<int32_t>(i), left, kWindowGap, inst.width, inst.height,
                inst.name + " (" + inst.plugin->identifier + ") - " + programName + " play", programName));
            left += inst.width + kWindowGap;
        }
        if (controls)
            controls_ = std::make_unique<ControlWindow>(display_, patch, toProcessors, left, kWindowGap,
                                                        "controls - " + programName + " play");
    }

    bool handleEvents() override
    {
        // Drains every event already pending without blocking; waiting for new ones is left to
        // wait().
        while (!display_.lost() && XPending(display_.display()) > 0) {
            XEvent event;
            XNextEvent(display_.display(), &event);
            // Checked again after reading, so no event is dispatched once the display is lost.
            if (display_.lost())
                break;
            // The control window gets each event first; otherwise it goes to the panel windows
            // until one handles it, and an event nobody claims is dropped.
            if (controls_ && controls_->handle(event))
                continue;
            for (auto& w : windows_)
                if (w->handle(event))
                    break;
        }
        // False once the connection is lost, even if events were handled in this call.
        return !display_.lost();
    }

    void paint() override
    {
        for (auto& w : windows_) {
            w->collect();
            w->paintIfNeeded();
        }
        // The watched queue is drained completely before painting, so each paint shows every value
        // that arrived since the previous one.
        if (controls_) {
            CrossingValue seen;
            while (watched_ && watched_->pop(seen))
                controls_->show(seen);
            controls_->paintIfNeeded();
        }
    }

    void wait(int milliseconds) override { display_.waitForEvents(milliseconds); }

    void repaint(int32_t instance) override
    {
        for (auto& w : windows_)
            if (w->instance() == instance)
                w->repaint();
    }

    bool any() const override { return !windows_.empty() || controls_; }
    // False when no window was opened, so a run without windows never counts as all closed.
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

    std::string lost() const override
    {
        // Empty while the display is connected; otherwise a sentence naming the display.
        return display_.lost() ? "the connection to the X display \"" + display_.name() + "\" was lost" : "";
    }
    void onLost(std::function<void()> action) override { display_.onLost(std::move(action)); }

    int64_t lostValues() const override { return lostValues_ + (controls_ ? controls_->lostValues() : 0); }

    // Adds the control window's lost count to lostValues_ before destroying it, so lostValues()
    // keeps counting it after close.
    void close() override
    {
        windows_.clear();
        if (controls_)
            lostValues_ += controls_->lostValues();
        controls_.reset();
    }

private:
    PanelDisplay display_;
    std::vector<std::unique_ptr<PanelWindow>> windows_;
    std::unique_ptr<ControlWindow> controls_;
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
    return std::make_unique<X11LiveWindows>();
}

} // namespace pmhost
