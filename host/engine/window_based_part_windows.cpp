/*
 * Holds a first-generation panel on a window-based base, on Windows builds. create checks that the
 * class is first-generation, and only then builds a Win32WindowBasedPart. That part makes the
 * window panels' services from the GuiHost before it creates the panel. Values reach the panel as
 * setPin and then notifyPin, layout runs measure and then arrange, and pointer script steps reach
 * only a composited panel.
 */
#include "engine/window_based_part.h"

#include <cmath>

#include "core/host_error.h"
#include "core/text.h"
#include "gui/gui_windows_host.h"
#include "gui/window_based_panel.h"

namespace pmhost {

namespace {

class Win32WindowBasedPart : public WindowBasedPart {
public:
    Win32WindowBasedPart(const ModuleLibrary& library, const std::string& identifier, GuiHost& host)
        : services_(std::make_unique<WindowsGuiServices>(host)),
          panel_(WindowBasedPanel::create(library, widen(identifier), host))
    {
    }

    void deliver(int32_t pin, const std::vector<uint8_t>& bytes) override { panel_->deliver(pin, bytes); }

    // The size and pointer are passed on as they are, so bytes held in a fixed buffer can be
    // delivered without building a vector first.
    void deliverRaw(int32_t pin, int32_t size, const uint8_t* bytes) override
    {
        panel_->setPinRaw(pin, size, bytes);
        panel_->notifyPin(pin);
    }

    void layOut(int32_t width, int32_t height) override
    {
        panel_->measure({width, height});
        // At 300 x 200 the panel is arranged at {0, 200, 0, 300}: the origin is at the top left
        // and it spans the full size.
        panel_->arrange({0, height, 0, width}); // top, bottom, left, right
    }

    void perform(const PanelAction& a) override
    {
        abi::IPmGraphicsComposited* composited = panel_->composited();
        // Script coordinates are rounded to the nearest integer for the integer pointer slots;
        // lround rounds halves away from zero, so 10.5 becomes 11 and -10.5 becomes -11.
        const abi::IntPoint point{static_cast<int32_t>(std::lround(a.x)), static_cast<int32_t>(std::lround(a.y))};
        switch (a.kind) {
        case PanelAction::Kind::SetPin:
            panel_->deliver(a.pin, a.bytes);
            break;
        case PanelAction::Kind::PointerDown:
            // When the panel has no composited interface, the pointer steps do nothing here.
            if (composited)
                composited->pointerDown(a.flags, point);
            break;
        case PanelAction::Kind::PointerMove:
            if (composited)
                composited->pointerMoved(a.flags, point);
            break;
        case PanelAction::Kind::PointerUp:
            if (composited)
                composited->pointerUp(a.flags, point);
            break;
        case PanelAction::Kind::Hover:
            if (composited)
                composited->pointerEntered();
            break;
        case PanelAction::Kind::Leave:
            if (composited)
                composited->pointerLeft();
            break;
        case PanelAction::Kind::Snapshot:
            // A Snapshot step throws instead of being skipped, so a script that routes one through
            // perform fails.
            throw HostError("a snapshot is taken with PanelSide::snapshot");
        }
    }

    WindowBasedPanel& panel() override { return *panel_; }
    WindowsGuiServices& services() override { return *services_; }

private:
    // The services are offered through the host before the panel is made, and outlive it.
    std::unique_ptr<WindowsGuiServices> services_;
    std::unique_ptr<WindowBasedPanel> panel_;
};

} // namespace

std::unique_ptr<WindowBasedPart> WindowBasedPart::create(const ModuleLibrary& library, const std::string& identifier,
                                                         GuiHost& host)
{
    // A class that is not first-generation yields null, and PanelSide then creates it as a drawing
    // panel.
    if (!WindowBasedPanel::isFirstGeneration(library, widen(identifier)))
        return nullptr;
    return std::make_unique<Win32WindowBasedPart>(library, identifier, host);
}

} // namespace pmhost
