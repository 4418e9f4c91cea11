#pragma once
// One panel in a window of its own: an X11 window of the panel's size whose picture is the
// panel's render into the host's Cairo context, copied onto the window through Cairo's xlib
// surface. Pointer presses, moves and releases, entering and leaving the window reach the
// panel as the host's pointer events; the panel's capture becomes a pointer grab; its repaint
// requests repaint the window; what it sends with pinTransmit goes to the PanelOutput.
//
// Pointer flags the window gives the panel: 0x10 on the press of the first button (the event
// that starts a press); while the first button is held (and on its press), 0x10000 (plain drag)
// or, with Shift held, 0x40000 (fine drag), plus 0x20000 with Control (finer step).
//
// Threads: the panels' thread only, like the panel itself. Ownership: the window refers to the
// display, the panel and its GuiHost, which must outlive it; it owns its X window.

#include <cstdint>
#include <string>

#include "gui/gui_host.h"
#include "gui/gui_panel.h"

typedef union _XEvent XEvent;
typedef struct _cairo_surface cairo_surface_t;

namespace pmhost {

class PanelDisplay;

// Where a panel's pinTransmit calls go (the live run's queue towards the processors).
class PanelOutput {
public:
    virtual ~PanelOutput() = default;
    virtual void panelSent(int panelIndex, const PinTransmission& value) = 0;
};

namespace pointer_flags {
constexpr int32_t kPressStart = 0x10;
constexpr int32_t kPlainDrag = 0x10000;
constexpr int32_t kFinerStep = 0x20000;
constexpr int32_t kFineDrag = 0x40000;
} // namespace pointer_flags

class PanelWindow {
public:
    // Opens a window of `width` x `height` pixels titled `title`, lays the panel out in it and
    // maps it. `panelIndex` is passed back with every value the panel sends.
    PanelWindow(PanelDisplay& display, GuiPanel& panel, GuiHost& host, int panelIndex, int width, int height,
                const std::string& title, PanelOutput& output);
    ~PanelWindow();
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // Whether `event` belongs to this window; if so, handles it.
    bool handle(const XEvent& event);
    // A value for one of the panel's pins from elsewhere: setPin, then notifyPin.
    void deliver(int32_t pinId, const void* bytes, int32_t size);
    // Repaints when the panel asked for it (or the window was uncovered) since the last paint.
    void paintIfNeeded();

    // The user closed the window.
    bool closed() const { return closed_; }
    unsigned long window() const { return window_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Paints done so far (a repaint request that came in between two paints costs one).
    int paints() const { return paints_; }

private:
    // Reads what the panel asked of the host during the last call: values out, repaints, capture.
    void collect();
    int32_t flagsFor(unsigned int state, bool pressStart) const;

    PanelDisplay& display_;
    GuiPanel& panel_;
    GuiHost& host_;
    PanelOutput& output_;
    int panelIndex_;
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
