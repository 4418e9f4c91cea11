/*
 * Declares the geometry records and the interface generations of panels. There are two first-stage
 * panel interfaces with different slot layouts, four cumulative graphics generations, and the pin
 * and graphics services the host hands back to a panel. Each interface has its identifier here,
 * and the trailing numbers are vtable slots, so the declaration order is the binary contract.
 */
#pragma once
// The host's view of panels: the GUI plug-in interfaces, the graphics interfaces of drawing
// panels with their geometry records, and the GUI and graphics services the host implements.

#include <cstddef>
#include <cstdint>

#include "abi/core.h"

namespace pmhost::abi {

inline constexpr Guid kIMpUserInterface = guid("{CACB3203-4A57-4209-9E00-0C4B950457F6}");
inline constexpr Guid kIMpUserInterface2 = guid("{9CD06775-F5C2-4321-812D-0958153294B8}");
inline constexpr Guid kIMpUserInterface2B = guid("{21B0EC11-6B66-4B72-928E-77E93A31A628}");
inline constexpr Guid kIMpGraphics = guid("{4540C6EE-98AB-4C79-B857-66AE64249125}");
inline constexpr Guid kIMpGraphics2 = guid("{6AEF51B9-C92A-472B-A53E-4A476DF85C85}");
inline constexpr Guid kIMpGraphics3 = guid("{CE4448E5-5DBC-426A-A963-E8CE0E2C2533}");
inline constexpr Guid kIMpGraphics4 = guid("{D5A0A608-97F7-4FFA-9162-060EE19760BF}");
inline constexpr Guid kIMpHostGui = guid("{DE009D92-E281-4F92-9996-200F49690028}");
inline constexpr Guid kIMpHostGuiLegacy = guid("{174F9DDC-1850-40DB-BAF0-E0B41D079645}");
inline constexpr Guid kIMpHostGraphics = guid("{E394AF51-C4D0-4885-84F1-963CA8182964}");

struct Point {
    float x;
    float y;
};
struct Size {
    float width;
    float height;
};
struct Rect {
    float left;
    float top;
    float right;
    float bottom;
};
// Records cross the boundary as plain floats. A Rect holds its four edges in the order left, top,
// right, bottom rather than an origin and a size, unlike IntRect in gui_windows.h, which starts
// with top.
static_assert(sizeof(Point) == 8 && sizeof(Size) == 8 && sizeof(Rect) == 16);
static_assert(offsetof(Rect, right) == 8 && offsetof(Rect, bottom) == 12);

// First-generation panels.
class IMpUserInterface : public IMpUnknown {
public:
    // In this generation initialize is slot 3 and setPin slot 4. The second generation puts
    // setHost first, which moves setPin to 5, so the host must call through the interface it
    // actually obtained.
    virtual int32_t initialize() = 0;                                                         // 3
    virtual int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0; // 4
    virtual int32_t notifyPin(int32_t pinId, int32_t voice) = 0;                              // 5
    virtual int32_t extension6(int32_t, int32_t, const void*) = 0;                            // 6
    virtual int32_t extension7() = 0;                                                         // 7
    virtual int32_t extension8(int32_t) = 0;                                                  // 8
};

// Second-generation panels.
class IMpUserInterface2 : public IMpUnknown {
public:
    virtual int32_t setHost(IMpUnknown* host) = 0;                                            // 3
    virtual int32_t initialize() = 0;                                                         // 4
    virtual int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0; // 5
    virtual int32_t extension6(int32_t, int32_t, const void*) = 0;                            // 6
    virtual int32_t extension7(float, float, IMpUnknown*) = 0;                                // 7
    virtual int32_t extension8(int32_t) = 0;                                                  // 8
    virtual int32_t extension9(float, float, IMpUnknown*) = 0;                                // 9
};

// Adds notifyPin after the nine slots of IMpUserInterface2, at slot 10, where the first generation
// has it at 5.
class IMpUserInterface2B : public IMpUserInterface2 {
public:
    virtual int32_t notifyPin(int32_t pinId, int32_t voice) = 0; // 10
};

// Each graphics generation extends the one before, so a pointer to a later generation also serves
// every earlier generation's slots.
class IMpGraphics : public IMpUnknown {
public:
    // measure writes the panel's desired size through returnDesired for the given available size.
    virtual int32_t measure(Size available, Size* returnDesired) = 0; // 3
    virtual int32_t arrange(const Rect* finalRect) = 0;               // 4
    virtual int32_t render(IMpUnknown* drawingContext) = 0;           // 5
    virtual int32_t onPointerDown(int32_t flags, Point point) = 0;    // 6
    virtual int32_t onPointerMove(int32_t flags, Point point) = 0;    // 7
    virtual int32_t onPointerUp(int32_t flags, Point point) = 0;      // 8
};

class IMpGraphics2 : public IMpGraphics {
public:
    virtual int32_t hitTest(Point point) = 0;                // 9
    virtual int32_t extension10(Point, IMpUnknown*) = 0;     // 10
};

class IMpGraphics3 : public IMpGraphics2 {
public:
    // This is a variant of hitTest that takes flags and has its own slot; hitTest stays at 9.
    virtual int32_t hitTest2(int32_t flags, Point point) = 0; // 11
    virtual int32_t extension12() = 0;                        // 12
};

class IMpGraphics4 : public IMpGraphics3 {
public:
    virtual int32_t onHover(bool isHovered) = 0;        // 13
    virtual int32_t getLayoutRect(Rect* returnRect) = 0; // 14
};

// Services the host offers panels.
class IMpHostGui : public IMpUnknown {
public:
    // The argument order differs from setPin: voice comes last here but second in setPin.
    virtual int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) = 0; // 3
};

// This has the same layout as IMpHostGui under another identifier, so a panel that asks for either
// reaches pinTransmit at slot 3.
class IMpHostGuiLegacy : public IMpUnknown {
public:
    virtual int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) = 0; // 3
};

class IMpHostGraphics : public IMpUnknown {
public:
    virtual int32_t unusedSlot3() = 0;                      // 3, not offered to panels
    virtual int32_t unusedSlot4() = 0;                      // 4, not offered to panels
    virtual int32_t invalidateRect(const Rect* area) = 0;   // 5, null: the whole panel
    virtual int32_t unusedSlot6() = 0;                      // 6, not offered to panels
    virtual int32_t setCapture() = 0;                       // 7
    virtual int32_t getCapture(int32_t* returnValue) = 0;   // 8
    virtual int32_t releaseCapture() = 0;                   // 9
};

} // namespace pmhost::abi
