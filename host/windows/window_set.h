#pragma once
// What every windowing system's LiveWindows (live_windows.h) keeps alike: a window for each panel,
// side by side in the patch's order, the control window beside them, and the rules a run follows
// for them (painting, which window closed last, what the first lines and the summary say, the
// values the control window lost). An implementation supplies the windows' classes, how to make
// them, and its own event handling.
//
// Panel: collect(), paintIfNeeded(), repaint(), instance(), closed(), outerWidth().
// Controls: show(CrossingValue), paintIfNeeded(), closed(), lostValues().

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "windows/live_windows.h"

namespace pmhost {

template <typename Panel, typename Controls>
class WindowSet : public LiveWindows {
public:
    void paint() override
    {
        for (auto& w : windows_) {
            w->collect();
            w->paintIfNeeded();
        }
        if (controls_) {
            CrossingValue seen;
            while (watched_ && watched_->pop(seen))
                controls_->show(seen);
            controls_->paintIfNeeded();
        }
    }

    void repaint(int32_t instance) override
    {
        for (auto& w : windows_)
            if (w->instance() == instance)
                w->repaint();
    }

    bool any() const override { return !windows_.empty() || controls_; }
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

    int64_t lostValues() const override { return lostValues_ + (controls_ ? controls_->lostValues() : 0); }
    std::vector<StateValue> controlValues() override
    {
        return controls_ ? controls_->surface().valuesSet() : std::vector<StateValue>{};
    }
    bool takeSaveRequest() override { return controls_ && controls_->surface().takeSaveRequest(); }

    void close() override
    {
        windows_.clear();
        if (controls_)
            lostValues_ += controls_->lostValues();
        controls_.reset();
    }

protected:
    // Opens the windows open() asks for, placed and titled alike on every system:
    // makePanel(instance, left, top, title) makes a panel's window, makeControls(left, top,
    // title) the control window; `programName` is in every title.
    template <typename MakePanel, typename MakeControls>
    void openWindows(const Patch& patch, LiveValueQueue* watched, bool panels, bool controls,
                     const std::string& programName, MakePanel makePanel, MakeControls makeControls)
    {
        watched_ = watched;
        int left = kWindowGap;
        for (size_t i = 0; panels && i < patch.instances.size(); ++i) {
            const PatchInstance& inst = patch.instances[i];
            if (!inst.isPanel())
                continue;
            windows_.push_back(makePanel(static_cast<int32_t>(i), left, kWindowGap,
                                         inst.name + " (" + inst.plugin->identifier + ") - " + programName + " play"));
            // Beside the last, its frame allowed for.
            left += windows_.back()->outerWidth() + kWindowGap;
        }
        if (controls)
            controls_ = makeControls(left, kWindowGap, "controls - " + programName + " play");
    }

    std::vector<std::unique_ptr<Panel>> windows_;
    std::unique_ptr<Controls> controls_;

private:
    // Room between the windows, and above them.
    static constexpr int kWindowGap = 20;

    LiveValueQueue* watched_ = nullptr;
    int64_t lostValues_ = 0;
};

} // namespace pmhost
