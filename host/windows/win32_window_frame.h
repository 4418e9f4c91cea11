#pragma once
// Sizes of Win32 windows in a per-monitor DPI-aware program: the scale of the monitor a window is
// on, and the outer size that gives a window the client area asked for at that scale (the frame
// of the style allowed for). The calls that know a window's own DPI are looked up where the system
// has them (Windows 10 1607 on, Wine); elsewhere the screen's DPI stands in.
//
// Threads: any.

#include <windows.h>

namespace pmhost {

// 96 is 100%.
constexpr UINT kDefaultDpi = 96;

// The DPI of the monitor `window` is on.
UINT dpiOfWindow(HWND window);

// The outer size of a window of `style` and `exStyle` (no menu) whose client area is `width` x
// `height` pixels at `dpi`.
SIZE frameForClient(int width, int height, DWORD style, DWORD exStyle, UINT dpi);

} // namespace pmhost
