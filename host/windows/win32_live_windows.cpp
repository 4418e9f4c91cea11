// LiveWindows on Win32 (live_windows.h): the panels' windows (win32_panel_window.h) and the
// control window (win32_control_window.h), kept as window_set.h keeps them, their messages pumped
// on the user-interface thread. A desktop does not go away under a running program as an X
// display can.
//
// A window moved or sized, a menu open or a scroll bar dragged runs a modal loop of the system's
// inside the message pump, for as long as the user holds it. The run goes on meanwhile on a
// thread of its own; when its end is due, interrupt() posts to a message-only window of the
// user-interface thread, which every modal loop dispatches, and that ends the loop the thread is
// in.

#include <atomic>

#include "windows/win32_control_window.h"
#include "windows/win32_panel_window.h"
#include "windows/window_set.h"

#include "core/host_error.h"

namespace pmhost {

namespace {

constexpr const wchar_t* kInterruptClass = L"PatchmillRunInterrupt";
constexpr UINT kInterruptMessage = WM_APP + 1;

// Leaves the modal loops the calling thread is in: a menu is ended, and the window holding the
// pointer (moved, sized, a scroll bar dragged) is told to cancel what it does; a move or size loop
// that goes on regardless ends on Escape, as it does for the user.
void leaveModalLoops()
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetCurrentThreadId(), &info))
        return;
    if (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE))
        EndMenu();
    if (info.hwndCapture)
        SendMessageW(info.hwndCapture, WM_CANCELMODE, 0, 0);
    if ((info.flags & GUI_INMOVESIZE) && info.hwndMoveSize)
        PostMessageW(info.hwndMoveSize, WM_KEYDOWN, VK_ESCAPE, 0);
}

LRESULT CALLBACK interruptProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kInterruptMessage) {
        leaveModalLoops();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window of the user-interface thread, for interrupt().
HWND createInterruptWindow()
{
    static const DWORD error = []() -> DWORD {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = interruptProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kInterruptClass;
        return RegisterClassExW(&windowClass) != 0 ? 0 : GetLastError();
    }();
    if (error != 0)
        throw HostError("cannot register the run's message window class (error " + std::to_string(error) + ")");
    HWND window = CreateWindowExW(0, kInterruptClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        throw HostError("cannot open the run's message window (error " + std::to_string(GetLastError()) + ")");
    return window;
}

class Win32LiveWindows final : public WindowSet<Win32PanelWindow, Win32ControlWindow> {
public:
    void open(const Patch& patch, PanelSide& panelSide, LiveValueQueue& toProcessors, LiveValueQueue* watched,
              bool panels, bool controls, const std::string& programName) override
    {
        interruptWindow_.store(createInterruptWindow());
        openWindows(
            patch, watched, panels, controls, programName,
            [&](int32_t instance, int left, int top, const std::string& title) {
                const PatchInstance& inst = patch.instances[static_cast<size_t>(instance)];
                return std::make_unique<Win32PanelWindow>(panelSide, instance, left, top, inst.width, inst.height,
                                                          title);
            },
            [&](int left, int top, const std::string& title) {
                return std::make_unique<Win32ControlWindow>(patch, toProcessors, left, top, title);
            });
    }

    bool handleEvents() override
    {
        pumpPanelWindows(0);
        return true;
    }

    void wait(int milliseconds) override { pumpPanelWindows(milliseconds); }

    std::string lost() const override { return {}; }
    void onLost(std::function<void()>) override {}

    void interrupt() override
    {
        if (HWND window = interruptWindow_.load())
            PostMessageW(window, kInterruptMessage, 0, 0);
    }

    void close() override
    {
        WindowSet::close();
        if (HWND window = interruptWindow_.exchange(nullptr))
            DestroyWindow(window);
    }

    ~Win32LiveWindows() override { Win32LiveWindows::close(); }

private:
    std::atomic<HWND> interruptWindow_{nullptr};
};

} // namespace

bool liveWindowsAvailable()
{
    return true;
}

std::unique_ptr<LiveWindows> connectLiveWindows()
{
    return std::make_unique<Win32LiveWindows>();
}

} // namespace pmhost
