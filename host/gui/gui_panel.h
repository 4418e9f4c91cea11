#pragma once
// Drives one second-generation panel the way the real host does: creates it through a module's
// factory, hands it its GuiHost, initialises it, and then delivers pin values, lays it out,
// renders it into a drawing context and passes pointer events, all through the binary contract.
//
// Threads: a GuiPanel and its GuiHost are used on one thread, which plays the host's
// user-interface thread. Ownership: the GuiPanel holds the panel's references and releases them
// when destroyed; the ModuleLibrary and the GuiHost must outlive it.

#include <optional>
#include <string>
#include <vector>

#include "abi/gui.h"
#include "gui/gui_host.h"
#include "core/module_library.h"
#include "core/ref.h"

namespace pmhost {

class GuiPanel {
public:
    // Creates class `identifier` of kind 2 (a panel), calls setHost with `host` and then
    // initialize. Throws HostError naming the module and the class when the class is not
    // registered, fails to create, or is not a second-generation panel. A setHost that fails is
    // not an error here: its result is kept (setHostResult).
    static GuiPanel create(const ModuleLibrary& library, const std::u16string& identifier, GuiHost& host);

    int32_t setHostResult() const { return setHostResult_; }
    int32_t initializeResult() const { return initializeResult_; }

    // The panel's interfaces; the graphics ones are null when the panel does not answer them.
    abi::IMpUserInterface2* ui() const { return ui_.get(); }
    abi::IMpGraphics* graphics() const { return graphics_.get(); }
    abi::IMpGraphics2* graphics2() const { return graphics2_.get(); }
    abi::IMpGraphics3* graphics3() const { return graphics3_.get(); }
    abi::IMpGraphics4* graphics4() const { return graphics4_.get(); }
    // The highest IMpGraphicsN the panel answers, 0 for none.
    int graphicsLevel() const;

    // Pins, by pin id (a panel that registers its pins without ids numbers them 0, 1, 2, ...,
    // so the id is the pin's index). The panel copies the bytes during the call.
    int32_t setPin(int32_t pinId, const std::vector<uint8_t>& bytes, int32_t voice = 0);
    int32_t setPinRaw(int32_t pinId, int32_t size, const void* data, int32_t voice = 0);
    // -2 when the panel does not answer IMpUserInterface2B.
    int32_t notifyPin(int32_t pinId, int32_t voice = 0);
    // setPin, then notifyPin: how the host delivers a new value. The first failing result, or 0.
    int32_t deliver(int32_t pinId, const std::vector<uint8_t>& bytes);
    int32_t deliverFloat(int32_t pinId, float value) { return deliver(pinId, wireFloat(value)); }
    int32_t deliverBool(int32_t pinId, bool value) { return deliver(pinId, wireBool(value)); }
    int32_t deliverText(int32_t pinId, const std::u16string& text) { return deliver(pinId, wireText(text)); }

    // Layout and painting; -2 (or nothing) when the panel lacks the graphics interface needed.
    std::optional<abi::Size> measure(abi::Size available);
    int32_t arrange(abi::Rect rect);
    std::optional<abi::Rect> layoutRect(); // slot 14: panels answering IMpGraphics4 only
    // `context` stays owned by the caller; the panel holds it only during the call.
    int32_t render(abi::IMpUnknown* context);

    // Pointer events, with the host's flags passed through.
    int32_t pointerDown(int32_t flags, abi::Point point);
    int32_t pointerMove(int32_t flags, abi::Point point);
    int32_t pointerUp(int32_t flags, abi::Point point);
    int32_t hover(bool isHovered); // IMpGraphics4 only

private:
    GuiPanel() = default;

    Ref<abi::IMpUserInterface2> ui_;
    Ref<abi::IMpUserInterface2B> ui2b_;
    Ref<abi::IMpGraphics> graphics_;
    Ref<abi::IMpGraphics2> graphics2_;
    Ref<abi::IMpGraphics3> graphics3_;
    Ref<abi::IMpGraphics4> graphics4_;
    int32_t setHostResult_ = abi::kFail;
    int32_t initializeResult_ = abi::kFail;
};

} // namespace pmhost
