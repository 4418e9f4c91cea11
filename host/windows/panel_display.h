#pragma once
// The X display that shows a live run's panels: opened once, shared by the panel windows, and
// the source of their events. A connection that is lost (the X server ends, the session closes)
// does not end the process, as Xlib would by default: lost() turns true and what onLost() set
// runs, inside the Xlib call that found the loss (a live run ends from there). Xlib keeps the
// lost display locked, so nothing may call it again: not the windows (PanelWindow's destructor
// leaves it alone then) and not this object's destructor, which keeps the connection's remains
// where a leak checker sees them as still held.
//
// Threads: the panels' thread (the host's user-interface thread) only; Xlib is used from that
// thread alone.

#include <functional>
#include <string>

typedef struct _XDisplay Display;

namespace pmhost {

class PanelDisplay {
public:
    // Opens `name` (empty: $DISPLAY). HostError saying which display could not be opened, or
    // that none is set.
    explicit PanelDisplay(const std::string& name = {});
    ~PanelDisplay();
    PanelDisplay(const PanelDisplay&) = delete;
    PanelDisplay& operator=(const PanelDisplay&) = delete;

    Display* display() const { return display_; }
    const std::string& name() const { return name_; }
    // The window-manager message that asks a window to close.
    unsigned long deleteWindowAtom() const { return deleteWindow_; }

    // Waits up to `milliseconds` for an event to arrive (returns at once when one is queued).
    void waitForEvents(int milliseconds) const;

    // Whether the connection to the X server was lost.
    bool lost() const { return lost_; }
    // What to do when it is lost: called once, on this thread, from inside an Xlib call; it
    // may end the process (and must not call Xlib). Without it, only lost() tells.
    void onLost(std::function<void()> action) { onLost_ = std::move(action); }

private:
    static void onConnectionLost(Display* display, void* self);

    Display* display_ = nullptr;
    std::string name_;
    unsigned long deleteWindow_ = 0;
    bool lost_ = false;
    std::function<void()> onLost_;
};

} // namespace pmhost
