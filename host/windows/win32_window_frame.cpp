/*
 * Finds a window's DPI and the outer size that gives a client area at a DPI. The per-DPI user32
 * calls are looked up once each into a function-local static. When a call is missing or fails, the
 * code falls back to the screen's DPI and then 96, or to AdjustWindowRectEx without a DPI.
 */
#include "windows/win32_window_frame.h"

namespace pmhost {

namespace {

template <typename Function>
Function userCall(const char* name)
{
    // user32 is loaded in every program with windows.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

} // namespace

UINT dpiOfWindow(HWND window)
{
    using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
    static const GetDpiForWindowCall getDpiForWindow = userCall<GetDpiForWindowCall>("GetDpiForWindow");
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(window))
            return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

SIZE frameForClient(int width, int height, DWORD style, DWORD exStyle, UINT dpi)
{
    using AdjustCall = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const AdjustCall adjustForDpi = userCall<AdjustCall>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, width, height};
    // The frame grows around a 0,0 origin, so left and top go negative; the outer size is the
    // difference of the edges.
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

} // namespace pmhost
