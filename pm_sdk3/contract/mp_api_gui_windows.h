#pragma once
// The binary contract of window-based panels (Windows only): the integer geometry records, the
// graphics interfaces of panels that own a child window (IMpGraphicsWinGdi) or that the host
// composites (IPmGraphicsComposited), and the host services those panels ask for. Slot orders
// are fixed; identifiers are in mp_api.h.
//
// Threads: every operation here is called on the host's user-interface thread only.
// Pointers: arguments are owned by the caller and valid for the duration of the call only.

#if !defined(_WIN32)
#error "the window-based panel interfaces exist in Windows builds only"
#endif

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "mp_api.h"

namespace pmi_gui_api {

using pmi::IMpUnknown;

// Geometry in device pixels: signed 32-bit fields, no gaps.
struct IntSize {
    int32_t width = 0;
    int32_t height = 0;
};
static_assert(sizeof(IntSize) == 8 && offsetof(IntSize, height) == 4);

struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;
};
static_assert(sizeof(IntPoint) == 8 && offsetof(IntPoint, y) == 4);

// Note the field order: top and bottom come first.
struct IntRect {
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t left = 0;
    int32_t right = 0;
};
static_assert(sizeof(IntRect) == 16 && offsetof(IntRect, bottom) == 4 && offsetof(IntRect, left) == 8 &&
              offsetof(IntRect, right) == 12);

// A panel that owns a child window and paints it with GDI. Slots 3-6.
class IMpGraphicsWinGdi : public IMpUnknown {
public:
    // The size the panel wants within `available`.
    virtual int32_t measure(IntSize available, IntSize* returnDesired) = 0;
    // The panel's place in the parent window's client area; the window is created there.
    virtual int32_t arrange(const IntRect* finalRect) = 0;
    // Creates the panel's window as a child of `parent` (the host's window, which must outlive
    // the panel's window). *returnWindow receives the panel's window, owned by the panel, or
    // null when it could not be created.
    virtual int32_t createPanelWindow(HWND parent, HWND* returnWindow) = 0;
    // Destroys the panel's window, if it has one.
    virtual int32_t destroyPanelWindow() = 0;
};

// A panel laid out by the host, which composites it. Slots 3-10. Slots 3 and 6-10 are the
// host's to define; the framework answers them with 0.
class IPmGraphicsComposited : public IMpUnknown {
public:
    virtual int32_t extension3(int64_t) = 0;
    virtual int32_t measure(IntSize available, IntSize* returnDesired) = 0;
    virtual int32_t arrange(const IntRect* finalRect) = 0;
    virtual int32_t extension6() = 0;
    virtual int32_t extension7() = 0;
    virtual int32_t extension8(int32_t flags, IntPoint point) = 0;
    virtual int32_t extension9(int32_t flags, IntPoint point) = 0;
    virtual int32_t extension10(int32_t flags, IntPoint point) = 0;
};

// The host's service for panels with their own window. The framework only checks that the host
// offers it; it calls none of its operations.
class IMpHostWinGdi : public IMpUnknown {};

// The same for the second family of window panels.
class IPmHostWindowsGfx : public IMpUnknown {};

// The host's service for composited panels. Slots 3-6; their roles are the host's.
class IPmHostComposited : public IMpUnknown {
public:
    virtual int32_t operation3() = 0;
    // The host writes an int32 at `returnValue`.
    virtual int32_t operation4(int32_t* returnValue) = 0;
    virtual int32_t operation5() = 0;
    // `argument` is passed through unchanged.
    virtual int32_t operation6(void* argument) = 0;
};

} // namespace pmi_gui_api
