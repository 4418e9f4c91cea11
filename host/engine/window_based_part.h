#pragma once
// The panel side's hold on a first-generation panel on a window-based base, which draws in a
// window of its own or is composited by the host instead of drawing through a drawing context:
// the panel with the window panels' services offered to it. Such panels exist in Windows builds
// only (window_based_part_windows.cpp); elsewhere create() never makes one
// (window_based_part_posix.cpp).
//
// Threads and ownership as PanelSide's: the ModuleLibrary and the GuiHost must outlive it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/module_library.h"
#include "gui/gui_host.h"
#include "patch/patch.h"

namespace pmhost {

class WindowBasedPanel;
class WindowsGuiServices;

class WindowBasedPart {
public:
    virtual ~WindowBasedPart() = default;

    // The panel of class `identifier` with its services when the class is a first-generation
    // panel on a window-based base; null when it is not (always, outside Windows builds). Throws
    // what creating it throws.
    static std::unique_ptr<WindowBasedPart> create(const ModuleLibrary& library, const std::string& identifier,
                                                   GuiHost& host);

    // setPin + notifyPin.
    virtual void deliver(int32_t pin, const std::vector<uint8_t>& bytes) = 0;
    virtual void deliverRaw(int32_t pin, int32_t size, const uint8_t* bytes) = 0;
    virtual void layOut(int32_t width, int32_t height) = 0;
    // A step of a panel script (any kind but Snapshot). A composited panel takes the pointer
    // through its pointer slots; a panel with a window of its own takes it from that window only.
    virtual void perform(const PanelAction& action) = 0;

    virtual WindowBasedPanel& panel() = 0;
    virtual WindowsGuiServices& services() = 0;
};

} // namespace pmhost
