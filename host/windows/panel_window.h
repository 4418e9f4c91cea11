#pragma once
// One panel of a patch in a window of its own: an X11 window of the panel's size whose picture
// is the panel's render into the host's Cairo context, copied onto the window through Cairo's
// xlib surface. Pointer presses, moves and releases, entering and leaving the window reach the
// panel through the patch's panel side (so what the panel sends goes on to the processors); the
// panel's capture becomes a pointer grab; its repaint requests repaint the window.
//
// Pointer flags the window gives the panel: 0x10 on the press of the first button (the event
// that starts a press); while the first button is held (and on its press), 0x10000 (plain drag)
// or, with Shift held, 0x40000 (fine drag), plus 0x20000 with Control (finer step).
//
// For window managers and tools the window carries its title as UTF-8 (_NET_WM_NAME, and WM_NAME),
// the class (WM_CLASS: the program's instance name, "pmhost" unless `pmhost play --name` says
// otherwise, and the class "pmhost"), the process id (_NET_WM_PID) and the machine
// (WM_CLIENT_MACHINE).
//
// Threads: the panels' thread only, like the panel itself. Ownership: the window refers to the
// display and the panel side, which must outlive it; it owns its X window.

#include <cstdint>
#include <string>

#include "engine/panel_side.h"
#include "windows/pointer_flags.h"

typedef union _XEvent XEvent;
typedef struct _cairo_surface cairo_surface_t;

namespace pmhost {

class PanelDisplay;

class PanelWindow {
public:
    // Opens a window of `width` x `height` pixels at (`x`, `y`) on the screen (a window
    // manager may place it elsewhere) titled `title` (UTF-8) for panel `instance` of `panels`
    // (laid out at that size already) and maps it. `instanceName` is WM_CLASS's first part.
    PanelWindow(PanelDisplay& display, PanelSide& panels, int32_t instance, int x, int y, int width, int height,
                const std::string& title, const std::string& instanceName = "pmhost");
    ~PanelWindow();
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // Whether `event` belongs to this window; if so, handles it.
    bool handle(const XEvent& event);
    // Takes note of what the panel asked of the host since the last look (after values were
    // delivered to it from elsewhere, say): repaints, capture. Handled events do it themselves.
    void collect();
    // Repaints when the panel asked for it (or the window was uncovered) since the last paint.
    void paintIfNeeded();
    // Paints at the next paintIfNeeded (the panel was replaced by a new build, say).
    void repaint() { dirty_ = true; }

    // The user closed the window.
    bool closed() const { return closed_; }
    int32_t instance() const { return instance_; }
    unsigned long window() const { return window_; }
    // The window's width as placed: the panel's (a window manager's frame around it is its own).
    int outerWidth() const { return width_; }
    // Paints done so far (repaint requests between two paints cost one).
    int paints() const { return paints_; }

private:
    void perform(PanelAction::Kind kind, int32_t flags, int x, int y);
    int32_t flagsFor(unsigned int state, bool pressStart) const;

    PanelDisplay& display_;
    PanelSide& panels_;
    int32_t instance_;
    int width_;
    int height_;
    unsigned long window_ = 0;
    cairo_surface_t* surface_ = nullptr;
    bool dirty_ = true;
    bool grabbed_ = false;
    bool pointerInside_ = false;
    bool closed_ = false;
    int paints_ = 0;
};

} // namespace pmhost
