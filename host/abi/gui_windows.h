#pragma once
// The host's view of window-based panels (Windows only): the integer geometry records, the
// graphics interfaces of panels with their own child window or composited by the host, and the
// services the host offers them.

#if !defined(_WIN32)
#error "window-based panels exist in Windows builds only"
#endif

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "abi/core.h"

namespace pmhost::abi {

inline constexpr Guid kIMpGraphicsWinGdi = guid("{76FAC807-0C89-465D-9FAF-49B12D964118}");
inline constexpr Guid kIPmGraphicsComposited = guid("{0157347B-3FD3-4CEE-947E-88F694349254}");
inline constexpr Guid kIMpHostWinGdi = guid("{E52FAA41-42C3-40A6-A11A-E69DB335CE50}");
inline constexpr Guid kIPmHostWindowsGfx = guid("{B1EFF8C9-9ADC-450B-BCD6-D359CFDC8275}");
inline constexpr Guid kIPmHostComposited = guid("{2A3F4D28-52C5-4A31-BF85-B79853265F65}");

struct IntSize {
    int32_t width;
    int32_t height;
};
struct IntPoint {
    int32_t x;
    int32_t y;
};
// Top and bottom first.
struct IntRect {
    int32_t top;
    int32_t bottom;
    int32_t left;
    int32_t right;
};
static_assert(sizeof(IntSize) == 8 && sizeof(IntPoint) == 8 && sizeof(IntRect) == 16);
static_assert(offsetof(IntRect, bottom) == 4 && offsetof(IntRect, left) == 8 && offsetof(IntRect, right) == 12);

class IMpGraphicsWinGdi : public IMpUnknown {
public:
    virtual int32_t measure(IntSize available, IntSize* returnDesired) = 0; // 3
    virtual int32_t arrange(const IntRect* finalRect) = 0;                  // 4
    virtual int32_t createPanelWindow(HWND parent, HWND* returnWindow) = 0; // 5
    virtual int32_t destroyPanelWindow() = 0;                               // 6
};

// Slots 3 and 6-10 are the host's to define; the names say how the live host's panel windows
// (Win32PanelWindow) call them: points in the panel's own pixels, flags as drawing panels get them.
class IPmGraphicsComposited : public IMpUnknown {
public:
    virtual int32_t paint(int64_t deviceContext) = 0;                       // 3, the HDC of the panel's picture
    virtual int32_t measure(IntSize available, IntSize* returnDesired) = 0; // 4
    virtual int32_t arrange(const IntRect* finalRect) = 0;                  // 5
    virtual int32_t pointerEntered() = 0;                                   // 6
    virtual int32_t pointerLeft() = 0;                                      // 7
    virtual int32_t pointerDown(int32_t flags, IntPoint point) = 0;         // 8
    virtual int32_t pointerMoved(int32_t flags, IntPoint point) = 0;        // 9
    virtual int32_t pointerUp(int32_t flags, IntPoint point) = 0;           // 10
};

// Services the host offers window-based panels.
class IMpHostWinGdi : public IMpUnknown {};
class IPmHostWindowsGfx : public IMpUnknown {};

// Operations 3-6 are the host's to define; the live host's panel windows take them as named.
class IPmHostComposited : public IMpUnknown {
public:
    virtual int32_t capturePointer() = 0;                   // 3
    virtual int32_t holdsCapture(int32_t* returnValue) = 0; // 4, 1 while the panel holds the capture, else 0
    virtual int32_t releaseCapture() = 0;                   // 5
    virtual int32_t repaint(void* argument) = 0;            // 6, the argument is not read
};

} // namespace pmhost::abi
