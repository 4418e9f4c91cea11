#pragma once
// The windows of a live run, as its user-interface loop (live/live_run.cpp) drives them: a window
// of its own for each panel of the patch, side by side in the patch's order, and with `controls`
// the control window (control_surface.h). Each windowing system has its implementation: X11 with
// Cairo (x11_live_windows.cpp, Linux builds) and Win32 with GDI+ (win32_live_windows.cpp, Windows
// builds). A build without one plays its panels without windows (liveWindowsAvailable() is false),
// their scripts run as offline.
//
// The loop, every turn: handleEvents() (input, exposure, closing; false when the display went
// away), the panels are given what the processors sent, paint(), then wait() for input or
// the next turn.
//
// Threads: the user-interface thread only, like the panels (interrupt(): any thread).
// Ownership: the windows refer to the patch, the panel side and the queues given to open(),
// which must outlive them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/live_value_queue.h"
#include "engine/panel_side.h"
#include "patch/patch.h"
#include "patch/patch_state.h"

namespace pmhost {

class LiveWindows {
public:
    virtual ~LiveWindows() = default;

    // Opens the windows: one per panel when `panels`, the control window when `controls`
    // (values to the processors through `toProcessors`; what they take and send shown from
    // `watched`). `programName` goes into the titles ("keyC (Orbelle) - pmhost play") and
    // where the windowing system keeps a program's name.
    virtual void open(const Patch& patch, PanelSide& panelSide, LiveValueQueue& toProcessors,
                      LiveValueQueue* watched, bool panels, bool controls, const std::string& programName) = 0;

    // Handles what the windowing system has for the windows. False when the display went away
    // (nothing more may be asked of it then, lost() says so).
    virtual bool handleEvents() = 0;
    // Takes note of what the panels asked since the last look and repaints what needs it;
    // the control window shows what was watched.
    virtual void paint() = 0;
    // Waits up to `milliseconds` for input.
    virtual void wait(int milliseconds) = 0;
    // The window of panel `instance` paints anew (the panel was opened again from a new build).
    virtual void repaint(int32_t instance) = 0;

    // Whether any window was opened, and whether the user closed them all.
    virtual bool any() const = 0;
    virtual bool allClosed() const = 0;
    // What the run's first lines and summary say: "Ctrl-C, or closing the last panel window,
    // stops." and "the last panel window was closed".
    virtual std::string howToStop() const = 0;
    virtual std::string closedReason() const = 0;

    // When the display goes away: why ("the connection to the X display \":0\" was lost"), and
    // what to call from inside the windowing library when it happens (the run is abandoned
    // from there). Empty while it is there.
    virtual std::string lost() const = 0;
    virtual void onLost(std::function<void()> action) = 0;

    // Any thread: the run's end is due. The user-interface thread leaves any modal loop of the
    // windowing system that holds it (a window moved or sized, a menu open, a scroll bar
    // dragged), so that the loop above sees the end at once. Only Win32 has such loops.
    virtual void interrupt() {}

    // Values that could not cross from the control window.
    virtual int64_t lostValues() const = 0;
    // The values the user set on the control window's rows, each pin's latest (none without
    // one); whether the user asked there to save the state (Ctrl+S) since the last look.
    virtual std::vector<StateValue> controlValues() = 0;
    virtual bool takeSaveRequest() = 0;
    // Closes the windows (before the run's figures are taken).
    virtual void close() = 0;
};

// Whether this build shows panels in windows.
bool liveWindowsAvailable();

// Connects to the display; the windows open later (open()). HostError when there is none, saying
// so. Only where liveWindowsAvailable().
std::unique_ptr<LiveWindows> connectLiveWindows();

} // namespace pmhost
