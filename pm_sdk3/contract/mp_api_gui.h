#pragma once
// The binary contract of panels: the GUI plug-in interfaces a panel implements, the graphics
// interfaces of drawing panels, the panel geometry records, and the host's GUI and graphics
// services a panel calls. Slot orders are fixed; each identifier sits above its interface.
// Threads, states and pointer words as mp_api.h defines them.
//
// Threads: every operation here is called on the UI thread only, in both directions.
// Pointers: every argument is borrowed (owned by the caller, valid during the call only) unless
// the operation says otherwise.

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

// {CACB3203-4A57-4209-9E00-0C4B950457F6}
inline constexpr MpGuid IID_IMpUserInterface{0xCACB3203, 0x4A57, 0x4209, {0x9E, 0x00, 0x0C, 0x4B, 0x95, 0x04, 0x57, 0xF6}};
// First-generation panels (the host is given through IMpLegacyInitialization). Slots 3-8.
class IMpUserInterface : public IMpUnknown {
public:
    // [UI; hosted] Once, after setHost.
    virtual int32_t initialize() = 0;
    // [UI; hosted or later] Stores a pin value: `data` borrowed, the pin copies `size` bytes.
    // -1 when no pin has the id.
    virtual int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0;
    // [UI; hosted or later] Announces that a pin's value changed; runs the pin's callback.
    // -1 when no pin has the id.
    virtual int32_t notifyPin(int32_t pinId, int32_t voice) = 0;
    // [UI] Slots 6-8 are the host's to define; the framework answers them with 0.
    virtual int32_t extension6(int32_t, int32_t, const void*) = 0;
    virtual int32_t extension7() = 0;
    virtual int32_t extension8(int32_t) = 0;
};

// {9CD06775-F5C2-4321-812D-0958153294B8}
inline constexpr MpGuid IID_IMpUserInterface2{0x9CD06775, 0xF5C2, 0x4321, {0x81, 0x2D, 0x09, 0x58, 0x15, 0x32, 0x94, 0xB8}};
// Second-generation panels. Slots 3-9.
class IMpUserInterface2 : public IMpUnknown {
public:
    // [UI; created] `host` borrowed; the panel takes its own references from it (IMpHostGui,
    // IMpHostGraphics for drawing panels) and keeps them until destroyed. -2 when the host lacks
    // a service the panel needs.
    virtual int32_t setHost(IMpUnknown* host) = 0;
    // As IMpUserInterface.
    virtual int32_t initialize() = 0;
    virtual int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0;
    // [UI] Slots 6-9 are the host's to define; the framework answers them with -1.
    virtual int32_t extension6(int32_t, int32_t, const void*) = 0;
    virtual int32_t extension7(float x, float y, IMpUnknown*) = 0;
    virtual int32_t extension8(int32_t) = 0;
    virtual int32_t extension9(float x, float y, IMpUnknown*) = 0;
};

// {21B0EC11-6B66-4B72-928E-77E93A31A628}
inline constexpr MpGuid IID_IMpUserInterface2B{0x21B0EC11, 0x6B66, 0x4B72, {0x92, 0x8E, 0x77, 0xE9, 0x3A, 0x31, 0xA6, 0x28}};
// Slots 0-9 as IMpUserInterface2, then slot 10.
class IMpUserInterface2B : public IMpUserInterface2 {
public:
    // As IMpUserInterface::notifyPin.
    virtual int32_t notifyPin(int32_t pinId, int32_t voice) = 0;
};

// {DE009D92-E281-4F92-9996-200F49690028}
inline constexpr MpGuid IID_IMpHostGui{0xDE009D92, 0xE281, 0x4F92, {0x99, 0x96, 0x20, 0x0F, 0x49, 0x69, 0x00, 0x28}};
// The host's side of pin values, held by the panel from setHost to its end.
class IMpHostGui : public IMpUnknown {
public:
    // [UI; hosted or later] `data` borrowed: it points into the panel's pin; the host copies
    // `size` bytes during the call. `voice` is always 0.
    virtual int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) = 0;
};

// {174F9DDC-1850-40DB-BAF0-E0B41D079645}
inline constexpr MpGuid IID_IMpHostGuiLegacy{0x174F9DDC, 0x1850, 0x40DB, {0xBA, 0xF0, 0xE0, 0xB4, 0x1D, 0x07, 0x96, 0x45}};
// The same service for first-generation panels.
class IMpHostGuiLegacy : public IMpUnknown {
public:
    // As IMpHostGui::pinTransmit.
    virtual int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) = 0;
};

} // namespace pmi

namespace pmi_gui_api {

using pmi::IMpUnknown;

// {4540C6EE-98AB-4C79-B857-66AE64249125}
inline constexpr pmi::MpGuid IID_IMpGraphics{0x4540C6EE, 0x98AB, 0x4C79, {0xB8, 0x57, 0x66, 0xAE, 0x64, 0x24, 0x91, 0x25}};
// Drawing panels: one chain of interfaces, each adding slots after its parent's. The earlier
// revision of the GUI framework answers up to IMpGraphics2.
// Slots 3-8.
class IMpGraphics : public IMpUnknown {
public:
    // [UI; initialized] `returnDesiredSize` borrowed: the panel writes the size it wants.
    virtual int32_t measure(Size availableSize, Size* returnDesiredSize) = 0;
    // [UI; initialized] `finalRect` borrowed: the panel copies its place.
    virtual int32_t arrange(const Rect* finalRect) = 0;
    // [UI; laid out] `drawingContext` borrowed (the host's, valid during the call only); the
    // panel asks it for IMpDrawingContext and releases every drawing object before returning.
    virtual int32_t render(IMpUnknown* drawingContext) = 0;
    // [UI; laid out] `flags` is a bit set the host defines, passed through unchanged. The
    // framework's base answers what hitTest answers; a panel answers -1 for an event it ignores.
    virtual int32_t onPointerDown(int32_t flags, Point point) = 0;
    virtual int32_t onPointerMove(int32_t flags, Point point) = 0;
    virtual int32_t onPointerUp(int32_t flags, Point point) = 0;
};

// {6AEF51B9-C92A-472B-A53E-4A476DF85C85}
inline constexpr pmi::MpGuid IID_IMpGraphics2{0x6AEF51B9, 0xC92A, 0x472B, {0xA5, 0x3E, 0x4A, 0x47, 0x6D, 0xF8, 0x5C, 0x85}};
// Slots 9-10.
class IMpGraphics2 : public IMpGraphics {
public:
    // [UI; laid out] 0 when `point` is on the panel (the framework's base: everywhere).
    virtual int32_t hitTest(Point point) = 0;
    // [UI] The host's to define; the framework answers -1.
    virtual int32_t extension10(Point, IMpUnknown*) = 0;
};

// {CE4448E5-5DBC-426A-A963-E8CE0E2C2533}
inline constexpr pmi::MpGuid IID_IMpGraphics3{0xCE4448E5, 0x5DBC, 0x426A, {0xA9, 0x63, 0xE8, 0xCE, 0x0E, 0x2C, 0x25, 0x33}};
// Slots 11-12.
class IMpGraphics3 : public IMpGraphics2 {
public:
    // [UI; laid out] As hitTest, with the host's pointer flags.
    virtual int32_t hitTest2(int32_t flags, Point point) = 0;
    // [UI] The host's to define; the framework answers -1.
    virtual int32_t extension12() = 0;
};

// {D5A0A608-97F7-4FFA-9162-060EE19760BF}
inline constexpr pmi::MpGuid IID_IMpGraphics4{0xD5A0A608, 0x97F7, 0x4FFA, {0x91, 0x62, 0x06, 0x0E, 0xE1, 0x97, 0x60, 0xBF}};
// Slots 13-14.
class IMpGraphics4 : public IMpGraphics3 {
public:
    // [UI; laid out]
    virtual int32_t onHover(bool isHovered) = 0;
    // [UI; laid out] `returnRect` borrowed: the panel writes its layout rectangle.
    virtual int32_t getLayoutRect(Rect* returnRect) = 0;
};

// {E394AF51-C4D0-4885-84F1-963CA8182964}
inline constexpr pmi::MpGuid IID_IMpHostGraphics{0xE394AF51, 0xC4D0, 0x4885, {0x84, 0xF1, 0x96, 0x3C, 0xA8, 0x18, 0x29, 0x64}};
// The host's graphics services for drawing panels, held from setHost to the panel's end.
// Slots 3, 4 and 6 belong to the host and are never called by the framework.
class IMpHostGraphics : public IMpUnknown {
public:
    virtual int32_t reservedSlot3() = 0;
    virtual int32_t reservedSlot4() = 0;
    // [UI; hosted or later] `area` borrowed; null asks for the whole panel.
    virtual int32_t invalidateRect(const Rect* area) = 0;
    virtual int32_t reservedSlot6() = 0;
    // [UI; laid out] While a press lasts.
    virtual int32_t setCapture() = 0;
    // [UI; laid out] `returnValue` borrowed: the host writes nonzero when this panel holds the
    // pointer capture.
    virtual int32_t getCapture(int32_t* returnValue) = 0;
    // [UI; laid out]
    virtual int32_t releaseCapture() = 0;
};

} // namespace pmi_gui_api

namespace pmi {
// Every identifier is also a name of the core namespace, beside those of mp_api.h.
using pmi_gui_api::IID_IMpGraphics;
using pmi_gui_api::IID_IMpGraphics2;
using pmi_gui_api::IID_IMpGraphics3;
using pmi_gui_api::IID_IMpGraphics4;
using pmi_gui_api::IID_IMpHostGraphics;
} // namespace pmi
