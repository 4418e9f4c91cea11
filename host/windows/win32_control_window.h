#pragma once
// The control window of a live run (pmhost play --controls) on Windows: the counterpart of the
// X11 ControlWindow, with the same interface. Every value pin of every processor in one Win32
// window, so a module can be played before it has a panel; what it shows and what the pointer
// and the keyboard do are ControlSurface's (control_surface.h), painted through the host's GDI+
// drawing context. The pointer holds a slider it drags (SetCapture) until it is let go; typed
// characters arrive as UTF-16 code units (WM_CHAR). Its height starts within the screen's work area
// and follows the sizing border; the rows scroll (the wheel, Page Up/Down, Home, End, the arrows).
//
// Threads: the user-interface thread only, which must also pump the windows' messages
// (pumpPanelWindows). Ownership: refers to the queue, which must outlive it; owns its window.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "windows/control_surface.h"

namespace pmhost {

class Win32ControlWindow {
public:
    // Opens the window at (`x`, `y`) on the screen, titled `title` (UTF-8), and shows it.
    // HostError when the window cannot be created.
    Win32ControlWindow(const Patch& patch, ValueQueue& toProcessors, int x, int y, const std::string& title);
    ~Win32ControlWindow();
    Win32ControlWindow(const Win32ControlWindow&) = delete;
    Win32ControlWindow& operator=(const Win32ControlWindow&) = delete;

    // A value a processor pin received or sent (as ControlSurface::show).
    void show(const CrossingValue& value);
    // Repaints when something changed since the last paint.
    void paintIfNeeded();

    // The user closed the window (it is hidden, and stays until destroyed).
    bool closed() const { return closed_; }
    HWND window() const { return window_; }
    const ControlLayout& layout() const { return surface_.layout(); }
    ControlSurface& surface() { return surface_; }
    // Values refused by a full queue.
    int64_t lostValues() const { return surface_.lostValues(); }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT message(UINT message, WPARAM wParam, LPARAM lParam);
    void character(char16_t unit);

    ControlSurface surface_;
    HWND window_ = nullptr;
    std::vector<uint32_t> picture_;  // the last paint, 0x00RRGGBB, top row first
    char16_t highSurrogate_ = 0;     // the first half of a character typed in two
    int wheelDelta_ = 0;             // the wheel's turn not yet a whole notch
    bool closed_ = false;
};

} // namespace pmhost
