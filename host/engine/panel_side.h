#pragma once
// The panel side of a patch: every panel instance, created with its own GUI services, given its
// description's defaults (setPin + notifyPin) and laid out at its size; then driven by pointer
// events, hover and pin values, and painted for snapshots. What a panel sends (pinTransmit)
// goes to the processors it is connected to through the toProcessors queue; what processors
// send to panel pins arrives through fromProcessors and is delivered by deliverFromProcessors.
//
// Threads: everything here runs on the thread that plays the user-interface thread (value_queue.h
// for how it meets the processing side).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/value_queue.h"
#include "gui/gui_host.h"
#include "gui/gui_panel.h"
#include "patch/patch.h"

namespace pmhost {

class WindowBasedPanel;
class WindowBasedPart;
class WindowsGuiServices;

class PanelSide {
public:
    // Creates every panel of `patch` (HostError naming the instance when one fails or refuses
    // its host). `patch` and the queues must outlive it.
    PanelSide(const Patch& patch, ValueQueue& toProcessors, ValueQueue& fromProcessors);
    ~PanelSide();
    PanelSide(const PanelSide&) = delete;
    PanelSide& operator=(const PanelSide&) = delete;

    // Delivers every value processors sent to panel pins since the last call, in order.
    void deliverFromProcessors();

    // One step of a panel script (any kind but Snapshot, which needs snapshot()).
    void perform(const PanelAction& action);

    // Paints panel `instance` at `width` x `height` (0: its own size) into a PNG file. False
    // when this build cannot paint (no Cairo: the Windows build); HostError when the file
    // cannot be written.
    bool snapshot(int32_t instance, int32_t width, int32_t height, const std::filesystem::path& file);
    static bool canPaint();

    // The drawing panel `instance` (HostError when it is a window-based one).
    GuiPanel& panel(int32_t instance);
    // Whether panel `instance` is a first-generation panel on a window-based base, which draws
    // in a window of its own or is composited by the host instead of drawing through a drawing
    // context (Windows builds only; false elsewhere). Such a panel is offered the window panels'
    // services (gui_windows_host.h) beside the GUI services; script steps reach a composited
    // one through its pointer slots, and a panel with a window of its own through that window.
    bool isWindowBased(int32_t instance);
    // HostError when panel `instance` is not window-based.
    WindowBasedPanel& windowBasedPanel(int32_t instance);
    WindowsGuiServices& windowServices(int32_t instance);
    // The panel's GUI services, with what it asked for (repaints, capture); a live host may
    // clear their records once read. What the panel sends is taken from them and forwarded
    // by every call here (after a call made on the panel directly, by forward()).
    GuiHost& host(int32_t instance);
    // Forwards what panel `instance` has sent since the last look.
    void forward(int32_t instance) { forwardTransmissions(entry(instance)); }
    // Creates panel `instance` again from `library` (a rebuilt module loaded beside the old
    // one), gives it every pin value the old one held (delivered to it or sent by it), lays it
    // out at its size and puts it in the old one's place. HostError naming the instance when it
    // fails; the old panel then stays. What the new panel sends is forwarded.
    void reopen(int32_t instance, const ModuleLibrary& library);
    // The value panel `instance` last held on `pin` (delivered to it or sent by it).
    const std::vector<uint8_t>& heldValue(int32_t instance, int32_t pin);
    // Values refused because the queue was full or the value too long to cross.
    int64_t lostValues() const { return lostValues_; }

private:
    struct Entry;

    Entry& entry(int32_t instance);
    WindowBasedPart& windowBasedPart(int32_t instance);
    // Creates the entry's panel of class `identifier`: a drawing panel, or (Windows builds) a
    // window-based one. Throws what creating it throws.
    static void createPanel(Entry& e, const ModuleLibrary& library, const std::string& identifier);
    // Delivers a value (setPin + notifyPin) and lays the panel out, whichever kind it is.
    static void deliverTo(Entry& e, int32_t pin, const std::vector<uint8_t>& bytes);
    static void layOut(Entry& e, int32_t width, int32_t height);
    // Hands what the panel sent since the last look to the connected processors.
    void forwardTransmissions(Entry& e);

    const Patch& patch_;
    ValueQueue& toProcessors_;
    ValueQueue& fromProcessors_;
    std::vector<std::unique_ptr<Entry>> entries_;  // one per instance; null for processors
    int64_t lostValues_ = 0;
};

} // namespace pmhost
