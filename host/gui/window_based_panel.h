#pragma once
// Drives one first-generation panel on a window-based base (Windows builds only) the way a live
// host does: creates it through a module's factory with the host object attached at once (as
// the factory hands first-generation panels their host), initialises it, delivers pin values,
// and lays it out. Whether it owns a child window (IMpGraphicsWinGdi) or is composited by the
// host (IPmGraphicsComposited) decides how a window shows it (windows/win32_panel_window.h).
//
// Threads: the host's user-interface thread only. Ownership: holds the panel's references and
// releases them when destroyed; the ModuleLibrary and the GuiHost (with the WindowsGuiServices
// offered through it) must outlive it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "abi/gui.h"
#include "abi/gui_windows.h"
#include "core/module_library.h"
#include "core/ref.h"
#include "gui/gui_host.h"

namespace pmhost {

class WindowBasedPanel {
public:
    // Creates class `identifier` of kind 2 with `host` attached and initialises it. HostError
    // naming the module and the class when it is not registered, fails to create or refuses the
    // host, or answers neither window-based graphics interface.
    static std::unique_ptr<WindowBasedPanel> create(const ModuleLibrary& library, const std::u16string& identifier,
                                                    GuiHost& host);

    // Whether class `identifier` of kind 2 is a first-generation panel (it answers
    // IMpUserInterface and not IMpUserInterface2); the object made to ask is released at once.
    // False when the class does not create.
    static bool isFirstGeneration(const ModuleLibrary& library, const std::u16string& identifier);

    abi::IMpUserInterface* ui() const { return ui_.get(); }
    // Exactly one of the two is set.
    abi::IMpGraphicsWinGdi* winGdi() const { return winGdi_.get(); }
    abi::IPmGraphicsComposited* composited() const { return composited_.get(); }
    int32_t initializeResult() const { return initializeResult_; }

    int32_t setPinRaw(int32_t pinId, int32_t size, const void* data, int32_t voice = 0);
    int32_t notifyPin(int32_t pinId, int32_t voice = 0);
    // setPin, then notifyPin; the first failing result, or 0.
    int32_t deliver(int32_t pinId, const std::vector<uint8_t>& bytes);

    // Layout through whichever graphics interface the panel answers.
    std::optional<abi::IntSize> measure(abi::IntSize available);
    int32_t arrange(abi::IntRect rect);

private:
    WindowBasedPanel() = default;

    Ref<abi::IMpUserInterface> ui_;
    Ref<abi::IMpGraphicsWinGdi> winGdi_;
    Ref<abi::IPmGraphicsComposited> composited_;
    int32_t initializeResult_ = abi::kFail;
};

} // namespace pmhost
