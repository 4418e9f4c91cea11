#pragma once
// The binary contract of panels: the GUI plug-in interfaces a panel implements, the graphics
// interfaces of drawing panels, the panel geometry records, and the host's GUI and graphics
// services a panel calls. Slot orders are fixed; identifiers are in mp_api.h.
//
// Threads: every operation here is called on the host's user-interface thread only.
// Pointers: arguments are owned by the caller and valid for the duration of the call only.

#include <cstddef>
#include <cstdint>

#include "mp_api.h"

namespace pmi_gui_api {

// Panel geometry in the host's panel coordinates: 32-bit floats, no gaps.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
};
static_assert(sizeof(Point) == 8 && offsetof(Point, y) == 4);

struct Size {
    float width = 0.0f;
    float height = 0.0f;
};
static_assert(sizeof(Size) == 8 && offsetof(Size, height) == 4);

struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};
static_assert(sizeof(Rect) == 16 && offsetof(Rect, top) == 4 && offsetof(Rect, right) == 8 &&
              offsetof(Rect, bottom) == 12);

} // namespace pmi_gui_api

namespace pmi {

// First-generation panels. Slots 3-8.
class IMpUserInterface : public IMpUnknown {
public:
    virtual int32_t initialize() = 0;
    // Stores a pin value: `size` bytes at `data`, owned by the host.
    virtual int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0;
    // Announces that a pin's value changed; runs the pin's callback.
    virtual int32_t notifyPin(int32_t pinId, int32_t voice) = 0;
    virtual int32_t extension6(int32_t, int32_t, const void*) = 0;
    virtual int32_t extension7() = 0;
    virtual int32_t extension8(int32_t) = 0;
};

// Second-generation panels. Slots 3-9.
class IMpUserInterface2 : public IMpUnknown {
public:
    // `host` stays owned by the caller; the panel takes its own references from it.
    virtual int32_t setHost(IMpUnknown* host) = 0;
    virtual int32_t initialize() = 0;
    virtual int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0;
    virtual int32_t extension6(int32_t, int32_t, const void*) = 0;
    virtual int32_t extension7(float x, float y, IMpUnknown*) = 0;
    virtual int32_t extension8(int32_t) = 0;
    virtual int32_t extension9(float x, float y, IMpUnknown*) = 0;
};

// Slots 0-9 as IMpUserInterface2, then slot 10.
class IMpUserInterface2B : public IMpUserInterface2 {
public:
    virtual int32_t notifyPin(int32_t pinId, int32_t voice) = 0;
};

// The host's side of pin values. `data` points into the panel's pin and is valid during the
// call only; voice is always 0.
class IMpHostGui : public IMpUnknown {
public:
    virtual int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) = 0;
};

// The same service for first-generation panels.
class IMpHostGuiLegacy : public IMpUnknown {
public:
    virtual int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) = 0;
};

} // namespace pmi

namespace pmi_gui_api {

using pmi::IMpUnknown;

// Drawing panels: one chain of interfaces, each adding slots after its parent's.
// Slots 3-8.
class IMpGraphics : public IMpUnknown {
public:
    virtual int32_t measure(Size availableSize, Size* returnDesiredSize) = 0;
    virtual int32_t arrange(const Rect* finalRect) = 0;
    // `drawingContext` is the host's, valid during the call only; the panel asks it for
    // IMpDrawingContext.
    virtual int32_t render(IMpUnknown* drawingContext) = 0;
    // `flags` is a bit set the host defines, passed through unchanged.
    virtual int32_t onPointerDown(int32_t flags, Point point) = 0;
    virtual int32_t onPointerMove(int32_t flags, Point point) = 0;
    virtual int32_t onPointerUp(int32_t flags, Point point) = 0;
};

// Slots 9-10.
class IMpGraphics2 : public IMpGraphics {
public:
    virtual int32_t hitTest(Point point) = 0;
    virtual int32_t extension10(Point, IMpUnknown*) = 0;
};

// Slots 11-12.
class IMpGraphics3 : public IMpGraphics2 {
public:
    virtual int32_t hitTest2(int32_t flags, Point point) = 0;
    virtual int32_t extension12() = 0;
};

// Slots 13-14.
class IMpGraphics4 : public IMpGraphics3 {
public:
    virtual int32_t onHover(bool isHovered) = 0;
    virtual int32_t getLayoutRect(Rect* returnRect) = 0;
};

// The host's graphics services for drawing panels. Slots 3, 4 and 6 belong to the host and
// are never called by the framework.
class IMpHostGraphics : public IMpUnknown {
public:
    virtual int32_t reservedSlot3() = 0;
    virtual int32_t reservedSlot4() = 0;
    // `area` null asks for the whole panel.
    virtual int32_t invalidateRect(const Rect* area) = 0;
    virtual int32_t reservedSlot6() = 0;
    virtual int32_t setCapture() = 0;
    // The host writes nonzero when this panel holds the pointer capture.
    virtual int32_t getCapture(int32_t* returnValue) = 0;
    virtual int32_t releaseCapture() = 0;
};

} // namespace pmi_gui_api
