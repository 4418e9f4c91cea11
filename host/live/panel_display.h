#pragma once
// The X display that shows a live run's panels: opened once, shared by the panel windows, and
// the source of their events.
//
// Threads: the panels' thread (the host's user-interface thread) only; Xlib is used from that
// thread alone.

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

private:
    Display* display_ = nullptr;
    std::string name_;
    unsigned long deleteWindow_ = 0;
};

} // namespace pmhost
