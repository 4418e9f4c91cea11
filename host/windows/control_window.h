#pragma once
// The control window of a live run (pmhost play --controls) on X11: every value pin of every
// processor in one window, so a module can be played before it has a panel. What it shows and
// what the pointer and the keyboard do are ControlSurface's (control_surface.h), painted
// through the Cairo context panels draw into. What the processors receive on their inputs and
// send from their outputs comes back through show(), so the window follows values set by the
// patch, by panels and by other processors.
//
// Threads: the user-interface thread only. Ownership: refers to the display and the queue,
// which must outlive it; owns its X window.

#include <cstdint>
#include <string>

#include "engine/value_queue.h"
#include "windows/control_surface.h"

typedef union _XEvent XEvent;
typedef struct _cairo_surface cairo_surface_t;

namespace pmhost {

class PanelDisplay;

class ControlWindow {
public:
    // Opens the window at (`x`, `y`) (a window manager may place it elsewhere), titled
    // `title`, and maps it.
    ControlWindow(PanelDisplay& display, const Patch& patch, ValueQueue& toProcessors, int x, int y,
                  const std::string& title);
    ~ControlWindow();
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    // Whether `event` belongs to this window; if so, handles it.
    bool handle(const XEvent& event);
    // A value a processor pin received or sent (`value.to` an input; else `value.from` an
    // output); pins the window does not show are ignored.
    void show(const CrossingValue& value);
    // Repaints when something changed since the last paint.
    void paintIfNeeded();

    bool closed() const { return closed_; }
    unsigned long window() const { return window_; }
    const ControlLayout& layout() const { return surface_.layout(); }
    ControlSurface& surface() { return surface_; }
    // Values refused by a full queue.
    int64_t lostValues() const { return surface_.lostValues(); }

private:
    void key(XEvent& event);
    void paint();

    PanelDisplay& display_;
    ControlSurface surface_;
    unsigned long window_ = 0;
    cairo_surface_t* xSurface_ = nullptr;
    bool closed_ = false;
};

} // namespace pmhost
