#pragma once
// The binary contract of window-based panels (Windows only): the integer geometry records, the
// graphics interfaces of panels that own a child window (IMpGraphicsWinGdi) or that the host
// composites (IPmGraphicsComposited), and the host services those panels ask for. Slot orders
// are fixed; each identifier sits above its interface.
//
// Threads and states: every operation here is [UI; initialized or later] (threads, states and
// pointer words: mp_api.h). Pointers: every argument is borrowed unless the operation says
// otherwise.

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

// {76FAC807-0C89-465D-9FAF-49B12D964118}
inline constexpr pmi::MpGuid IID_IMpGraphicsWinGdi{0x76FAC807, 0x0C89, 0x465D, {0x9F, 0xAF, 0x49, 0xB1, 0x2D, 0x96, 0x41, 0x18}};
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

// {0157347B-3FD3-4CEE-947E-88F694349254}
inline constexpr pmi::MpGuid IID_IPmGraphicsComposited{0x0157347B, 0x3FD3, 0x4CEE, {0x94, 0x7E, 0x88, 0xF6, 0x94, 0x34, 0x92, 0x54}};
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

// {E52FAA41-42C3-40A6-A11A-E69DB335CE50}
inline constexpr pmi::MpGuid IID_IMpHostWinGdi{0xE52FAA41, 0x42C3, 0x40A6, {0xA1, 0x1A, 0xE6, 0x9D, 0xB3, 0x35, 0xCE, 0x50}};
// The host's service for panels with their own window. The framework only checks that the host
// offers it; it calls none of its operations.
class IMpHostWinGdi : public IMpUnknown {};

// {B1EFF8C9-9ADC-450B-BCD6-D359CFDC8275}
inline constexpr pmi::MpGuid IID_IPmHostWindowsGfx{0xB1EFF8C9, 0x9ADC, 0x450B, {0xBC, 0xD6, 0xD3, 0x59, 0xCF, 0xDC, 0x82, 0x75}};
// The same for the second family of window panels.
class IPmHostWindowsGfx : public IMpUnknown {};

// {2A3F4D28-52C5-4A31-BF85-B79853265F65}
inline constexpr pmi::MpGuid IID_IPmHostComposited{0x2A3F4D28, 0x52C5, 0x4A31, {0xBF, 0x85, 0xB7, 0x98, 0x53, 0x26, 0x5F, 0x65}};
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

namespace pmi {
// Every identifier is also a name of the core namespace, beside those of mp_api.h.
using pmi_gui_api::IID_IMpGraphicsWinGdi;
using pmi_gui_api::IID_IPmGraphicsComposited;
using pmi_gui_api::IID_IMpHostWinGdi;
using pmi_gui_api::IID_IPmHostWindowsGfx;
using pmi_gui_api::IID_IPmHostComposited;
} // namespace pmi
