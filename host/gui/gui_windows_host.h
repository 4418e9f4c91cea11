#pragma once
// What a Windows host gives window-based panels (Windows builds only): the services they ask
// for, offered through a GuiHost beside its GUI services (each can be left out), and a window
// of the host's own for panels to open their windows in.
//
// Threads: one thread plays the host's user-interface thread: it creates the HostWindow, owns
// the windows' messages and drives the panels.
// Ownership: WindowsGuiServices and the GuiHost it offers its services through belong to their
// creator and must outlive the panels served; references panels take on the services are
// counted by the GuiHost (GuiHost::references()).

#include <functional>
#include <string>
#include <vector>

#include "abi/gui_windows.h"
#include "gui/gui_host.h"

namespace pmhost {

// Which of the window panels' services the host answers for.
struct WindowsGuiOffers {
    bool winGdi = true;     // IMpHostWinGdi
    bool windowsGfx = true; // IPmHostWindowsGfx
    bool composited = true; // IPmHostComposited
};

// One call of an IPmHostComposited operation.
struct CompositedCall {
    int slot = 0;             // 3 to 6
    void* argument = nullptr; // slot 6's argument
};

class WindowsGuiServices {
public:
    WindowsGuiServices(GuiHost& host, WindowsGuiOffers offers = {});
    WindowsGuiServices(const WindowsGuiServices&) = delete;
    WindowsGuiServices& operator=(const WindowsGuiServices&) = delete;

    // Every call of IPmHostComposited, in order.
    const std::vector<CompositedCall>& compositedCalls() const { return compositedCalls_; }
    // What IPmHostComposited answers: every operation's result, and the value operation 4
    // writes (0 and 0 at first).
    void setCompositedAnswers(int32_t result, int32_t value);
    // Runs on every call of IPmHostComposited, after it was recorded and before it is answered,
    // so that a live host can act on it (and change the answers): a window hosting the panel.
    void onComposited(std::function<void(const CompositedCall&)> handler) { compositedHandler_ = std::move(handler); }
    // Forgets the calls recorded so far (a live host that has acted on them).
    void clearCompositedCalls() { compositedCalls_.clear(); }

private:
    // IMpUnknown of every part goes to the GuiHost's object.
    template <typename Interface>
    class Part : public Interface {
    public:
        explicit Part(GuiHost& host) : host_(host) {}
        int32_t queryInterface(const abi::Guid& iid, void** out) override
        {
            return host_.object()->queryInterface(iid, out);
        }
        int32_t addRef() override { return host_.object()->addRef(); }
        int32_t release() override { return host_.object()->release(); }

    private:
        GuiHost& host_;
    };
    class CompositedPart : public Part<abi::IPmHostComposited> {
    public:
        CompositedPart(GuiHost& host, WindowsGuiServices& owner) : Part(host), owner_(owner) {}
        int32_t capturePointer() override { return owner_.recordComposited(3, nullptr); }
        int32_t holdsCapture(int32_t* returnValue) override;
        int32_t releaseCapture() override { return owner_.recordComposited(5, nullptr); }
        int32_t repaint(void* argument) override { return owner_.recordComposited(6, argument); }

    private:
        WindowsGuiServices& owner_;
    };

    int32_t recordComposited(int slot, void* argument);

    Part<abi::IMpHostWinGdi> winGdi_;
    Part<abi::IPmHostWindowsGfx> windowsGfx_;
    CompositedPart composited_;
    std::vector<CompositedCall> compositedCalls_;
    std::function<void(const CompositedCall&)> compositedHandler_;
    int32_t compositedResult_ = 0;
    int32_t compositedValue_ = 0;
};

// A top-level window of the host, for panels to open their child windows in. Shown, with a
// client area of the given size.
class HostWindow {
public:
    // Throws HostError with the system's error code when the window cannot be created.
    explicit HostWindow(int clientWidth = 320, int clientHeight = 240);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

// Dispatches the messages waiting in this thread's queue (at most 1000), and says whether a
// WM_QUIT was among them (its exit code in *exitCode, when given).
bool pumpWindowMessages(int* exitCode = nullptr);

} // namespace pmhost
