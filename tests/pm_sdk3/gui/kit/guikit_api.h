#pragma once
// What the test panels answer besides the framework's interfaces: a probe that lets a test read
// and assign their pins from the panel's side and call the framework's helpers. A test-only
// contract shared by the test module and the tests; each side instantiates it over its own
// IMpUnknown, so the two views agree by layout as the real interfaces do.

#include <cstdint>

namespace guikit {

// {ED02E1A7-3E9D-4AD6-93AC-4B2F1F2D9E2A}, as 16 bytes in memory order.
inline constexpr uint8_t kProbeIid[16] = {0xA7, 0xE1, 0x02, 0xED, 0x9D, 0x3E, 0xD6, 0x4A,
                                          0x93, 0xAC, 0x4B, 0x2F, 0x1F, 0x2D, 0x9E, 0x2A};

// Which framework revision the module was built on.
enum Revision : int32_t { kEarlier = 1, kCurrent = 2 };

// Pins of the "Pins" panel: registered in this order, mostly without ids.
enum PinsPanelPin : int32_t {
    kLevel = 0,     // float, callback
    kFlag = 1,      // bool, callback
    kLabel = 2,     // text, callback
    kQuiet = 3,     // float, no callback
    kIndexed = 10,  // text, registered with id 10 and a callback taking the voice
    kAfter = 11,    // float, registered without an id after id 10, callback
    kNegative = -5, // bool, registered with id -5, callback
};

// Pins of the "FirstGen" panel (first generation, ids given).
enum FirstGenPin : int32_t {
    kFirstLevel = 0,   // float, no callback
    kFirstFlag = 1,    // bool, callback
    kFirstIndexed = 2, // text, callback taking the voice
};

// Pins of the "Scene" panel, which draws with every drawing wrapper.
enum ScenePin : int32_t {
    kDiscColor = 0,    // text; a disc of this colour when not empty
    kText = 1,         // text; the label
    kFontFamily = 2,   // text
    kFontSize = 3,     // float
    kShowFigure = 4,   // bool; a figure with two round corners, filled with a gradient
    kTopColor = 5,     // text; the gradient's colour at the top
    kBottomColor = 6,  // text; at the bottom
    kCornerRadius = 7, // float
    kTextColor = 8,    // text
};

// Slots 0-2 are Unknown's (IMpUnknown of the side that uses the header), then these.
template <typename Unknown>
class PanelProbeT : public Unknown {
public:
    virtual int32_t revision() = 0;
    // Times the pin's callback ran, and the voice the last indexed callback was given.
    virtual int32_t callbackCount(int32_t pinId) = 0;
    virtual int32_t lastVoice(int32_t pinId) = 0;
    // -1 for an id without a pin.
    virtual int32_t datatype(int32_t pinId) = 0;
    // The pin's wire value (getRawSize bytes at getRawData): its size, or -1.
    virtual int32_t readRaw(int32_t pinId, void* buffer, int32_t capacity) = 0;
    // A text pin's UTF-8 reading: its byte count, or -1.
    virtual int32_t readUtf8(int32_t pinId, char* buffer, int32_t capacity) = 0;
    // Assignments from the panel's side; -1 when the id has no pin of that type.
    virtual int32_t assignFloat(int32_t pinId, float value) = 0;
    virtual int32_t assignBool(int32_t pinId, bool value) = 0;
    virtual int32_t assignText(int32_t pinId, const char16_t* units, int32_t count) = 0;
    virtual int32_t assignUtf8(int32_t pinId, const char* bytes, int32_t size) = 0;
    // Assigns a float pin that was never registered.
    virtual int32_t assignUnregistered(float value) = 0;
    // The registry's setPinNotify.
    virtual int32_t setPinNotify(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0;
    // The drawing base's helpers (-2 on a panel without them); `area` is 4 floats or null.
    virtual int32_t invalidate(const float* area) = 0;
    virtual int32_t setCapture() = 0;
    virtual int32_t releaseCapture() = 0;
    virtual int32_t getCapture() = 0;
    // The framework's moduleInstance.
    virtual void* moduleHandle() = 0;
    // Fills a drawing wrapper that already holds a reference (a programming error).
    virtual int32_t refillWrapper(void* drawingContext) = 0;
};

} // namespace guikit
