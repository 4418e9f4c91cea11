#pragma once
// What the window-based test panels answer besides the framework's interfaces: a probe that
// lets a test see what reached the panel's handlers and call the base's helpers from the
// panel's side. A test-only contract shared by the test module and the tests; each side
// instantiates it over its own IMpUnknown, so the two views agree by layout.

#include <cstdint>

namespace winkit {

// {5C7A1B64-2F0E-4C4B-9A1D-3E8B6F20C7D1}, as 16 bytes in memory order.
inline constexpr uint8_t kProbeIid[16] = {0x64, 0x1B, 0x7A, 0x5C, 0x0E, 0x2F, 0x4B, 0x4C,
                                          0x9A, 0x1D, 0x3E, 0x8B, 0x6F, 0x20, 0xC7, 0xD1};

// The test panels, one on each base:
//   "Plain"       MpGuiBase
//   "WinGdi"      MpGuiWindowsGfxBase
//   "PmWinGdi"    PmGuiWindowsGfxBase
//   "Composited"  PmGuiCompositedGfxBase
// Every panel has one bool pin, id 0; the window panels raise it while the left button is down.
inline constexpr int32_t kPressedPin = 0;

// What reached a window panel's handlers.
enum EventKind : int32_t {
    kPointerMoved = 1,
    kLeftButtonDown = 2,
    kLeftButtonUp = 3,
    kTimerElapsed = 4,
    kPaint = 5,
};

struct WindowEvent {
    int32_t kind;
    int32_t flags;          // pointer events
    int32_t x;              // pointer events
    int32_t y;
    void* deviceContext;    // paint: the context handed to paintWindow
    void* paintedWindow;    // paint: the window that context belongs to
    int32_t clipBox[4];     // paint: left, top, right, bottom of the context's clip box
};

// Which host links the panel holds, as bits.
enum HostLink : int32_t {
    kWinGdiLink = 1,
    kWindowsGfxLink = 2,
    kCompositedLink = 4,
};

// Slots 0-2 are Unknown's (IMpUnknown of the side that uses the header), then these.
template <typename Unknown>
class WindowProbeT : public Unknown {
public:
    // The module's count of open panel windows.
    virtual int32_t openWindowCount() = 0;
    // The panel's window, or null. -2 from the others below on a panel without a window base.
    virtual void* window() = 0;
    virtual int32_t eventCount() = 0;
    // Copies event `index`; -1 when there is none.
    virtual int32_t readEvent(int32_t index, WindowEvent* returnEvent) = 0;
    virtual int32_t clearEvents() = 0;
    // From now on getWindowStyles answers these.
    virtual int32_t setWindowStyles(int32_t style, int32_t extendedStyle) = 0;
    // The base's helpers. `area` is left, top, right, bottom or null.
    virtual int32_t invalidate(const int32_t* area, int32_t erase) = 0;
    virtual int32_t setCapture() = 0;
    virtual int32_t releaseCapture() = 0;
    virtual int32_t getCapture() = 0;
    // The rectangle last arranged: top, bottom, left, right.
    virtual int32_t layoutRect(int32_t* returnRect) = 0;
    virtual int32_t hostLinks() = 0;
    // PmGuiCompositedGfxBase's forwarders to the host's operations 3-6 (4 gives 0 or 1).
    virtual int32_t compositedOperation(int32_t operation, void* argument) = 0;
    // The framework's moduleInstance.
    virtual void* moduleHandle() = 0;
};

} // namespace winkit
