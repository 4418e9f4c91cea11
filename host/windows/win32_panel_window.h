#pragma once
// One panel of a patch in a Win32 window of its own (Windows builds): the counterpart of the X11
// PanelWindow, with the same interface so that a live run can use either. The window's client
// area has the panel's size, times the scale of the monitor it is on for a drawing panel (the
// program is per-monitor DPI aware: its manifest), and shows, by the kind of panel:
//   - a drawing panel: its render into the host's GDI+ context, on a light grey;
//   - a panel on the GDI window base: the panel's own child window, created inside this one at
//     the panel's layout rectangle, which paints itself and takes the pointer itself;
//   - a composited panel: the host composes it, asking it to paint into the device context of
//     the window's picture (IPmGraphicsComposited slot 3) and passing it the pointer (slots 6-10).
// For drawing and composited panels, pointer presses, moves and releases, entering and leaving
// the window reach the panel through the patch's panel side (so what it sends goes on to the
// processors), with the flags of windows/pointer_flags.h and at the panel's own coordinates; the panel's capture becomes the window's
// (SetCapture), and its repaint requests repaint the window. Hovering is followed with
// TrackMouseEvent.
//
// Threads: the panels' thread only, which must also be the thread that pumps the windows'
// messages (pumpPanelWindows). Ownership: the window refers to the panel side, which must
// outlive it; it owns its window (and takes a window-based panel's child window down with it).

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/panel_side.h"
#include "windows/pointer_flags.h"

namespace pmhost {

class Win32PanelWindow {
public:
    // Opens a window whose client area is `width` x `height` pixels (times the monitor's scale
    // for a drawing panel: the other kinds place and paint their own pixels), its outer top left
    // corner at (`x`, `y`) on the screen, titled `title` (UTF-8), for panel `instance` of `panels` (laid out at that size
    // already), and shows it. HostError when the window, or a window-based panel's own window,
    // cannot be created.
    Win32PanelWindow(PanelSide& panels, int32_t instance, int x, int y, int width, int height,
                     const std::string& title);
    ~Win32PanelWindow();
    Win32PanelWindow(const Win32PanelWindow&) = delete;
    Win32PanelWindow& operator=(const Win32PanelWindow&) = delete;

    // Takes note of what the panel asked of the host since the last look (after values were
    // delivered to it from elsewhere, or after it handled its own window's messages): repaints,
    // capture, and the values it sent, which go on to the processors. Handled messages do it
    // themselves.
    void collect();
    // Repaints when the panel asked for it (or the window was uncovered) since the last paint.
    void paintIfNeeded();
    // Paints at the next paintIfNeeded (the panel was replaced by a new build, say).
    void repaint() { dirty_ = true; }

    // The user closed the window (it is hidden, and stays until destroyed).
    bool closed() const { return closed_; }
    int32_t instance() const { return instance_; }
    HWND window() const { return window_; }
    // The window's outer width, frame included, in the screen's pixels: the next window goes
    // beside it.
    int outerWidth() const;
    // The scale the panel is shown at (1 at 96 DPI; always 1 for panels that are not drawn
    // through the host's context).
    double scale() const { return scale_; }
    // A window-based panel's own child window; null for the other kinds.
    HWND panelWindow() const { return panelWindow_; }
    // Paints done so far (repaint requests between two paints cost one). For a panel with a
    // window of its own, the repaints the host asked of that window.
    int paints() const { return paints_; }

private:
    enum class Kind { Drawing, GdiWindow, Composited };

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT message(UINT message, WPARAM wParam, LPARAM lParam);
    void perform(PanelAction::Kind kind, int32_t flags, int x, int y);
    void paintComposited();
    // Sizes the window for the panel at `dpi`, its top left corner at (x, y).
    void fit(UINT dpi, int x, int y);

    PanelSide& panels_;
    int32_t instance_;
    int width_;
    int height_;
    double scale_ = 1.0;
    int pixelWidth_;   // the client area: the panel's size times scale_
    int pixelHeight_;
    SIZE frame_{0, 0}; // the window's outer size
    Kind kind_ = Kind::Drawing;
    HWND window_ = nullptr;
    HWND panelWindow_ = nullptr;
    std::vector<uint32_t> picture_; // the last paint, 0x00RRGGBB, top row first, pixelWidth_ wide
    bool dirty_ = true;
    bool captured_ = false;         // this window holds the capture for the panel
    bool compositedCapture_ = false;
    bool pointerInside_ = false;
    bool trackingLeave_ = false;
    bool closed_ = false;
    int paints_ = 0;
};

// Waits up to `milliseconds` for a message for this thread's windows (returns at once when one
// is waiting), then dispatches those waiting. The live run calls it once per turn.
void pumpPanelWindows(int milliseconds);

} // namespace pmhost
