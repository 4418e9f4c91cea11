/*
 * Implements the Windows services and host window. WindowsGuiServices builds all three interface
 * parts, each forwarding queryInterface, addRef and release to the GuiHost's object, and offers
 * only the chosen ones through the host. The composited part records each call, runs the optional
 * handler, then answers with the values set by setCompositedAnswers. HostWindow registers its
 * class once per program and opens a frameless, non-activating popup. pumpWindowMessages drains
 * the calling thread's queue, so it must run on the thread that created the window.
 */
#include "gui/gui_windows_host.h"

#include "core/host_error.h"

namespace pmhost {

namespace {

constexpr const wchar_t* hostWindowClassName = L"PatchmillHostWindow";

// The host window's class, registered with the program once and kept.
void registerHostWindowClass()
{
    // The lambda runs once, on the first HostWindow; a failed registration is remembered as well,
    // so every later HostWindow throws without trying again.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // The default procedure answers every message, so the host window itself draws nothing
        // beyond its class background.
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A system colour index plus one is the Win32 way to give a class a system-colour
        // background brush.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = hostWindowClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered)
        throw HostError("cannot register the host window class (error " + std::to_string(GetLastError()) + ")");
}

} // namespace

WindowsGuiServices::WindowsGuiServices(GuiHost& host, WindowsGuiOffers offers)
    : winGdi_(host), windowsGfx_(host), composited_(host, *this)
{
    if (offers.winGdi)
        host.offer(abi::kIMpHostWinGdi, &winGdi_);
    if (offers.windowsGfx)
        host.offer(abi::kIPmHostWindowsGfx, &windowsGfx_);
    if (offers.composited)
        host.offer(abi::kIPmHostComposited, &composited_);
}

void WindowsGuiServices::setCompositedAnswers(int32_t result, int32_t value)
{
    compositedResult_ = result;
    compositedValue_ = value;
}

// The call is recorded before the handler runs and compositedResult_ is read after it, so a
// handler that calls setCompositedAnswers changes the answer to this very call.
int32_t WindowsGuiServices::recordComposited(int slot, void* argument)
{
    compositedCalls_.push_back({slot, argument});
    if (compositedHandler_)
        compositedHandler_(compositedCalls_.back());
    return compositedResult_;
}

int32_t WindowsGuiServices::CompositedPart::holdsCapture(int32_t* returnValue)
{
    // The written value is read after recordComposited, so a handler can set it too; with a null
    // returnValue the call is still recorded and its result returned.
    const int32_t result = owner_.recordComposited(4, nullptr);
    if (returnValue)
        *returnValue = owner_.compositedValue_;
    return result;
}

HostWindow::HostWindow(int clientWidth, int clientHeight)
{
    registerHostWindowClass();
    // A plain popup without caption or frame: no window manager takes charge of it, so it
    // shows and hides at once (under Wine on a bare X display too).
    const DWORD style = WS_POPUP | WS_CLIPCHILDREN;
    RECT frame{0, 0, clientWidth, clientHeight};
    // Turns the client size into the outer size; for this frameless style both are equal (320 by
    // 240 stays 320 by 240), but the call keeps them matched if a border is added.
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_NOACTIVATE);
    window_ = CreateWindowExW(WS_EX_NOACTIVATE, hostWindowClassName, L"Patchmill", style, 0, 0,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!window_)
        throw HostError("cannot create the host window (error " + std::to_string(GetLastError()) + ")");
    // Shown without taking activation; UpdateWindow then paints at once if anything is invalid.
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
}

HostWindow::~HostWindow()
{
    // DestroyWindow works only on the thread that created the window, so the destructor must run
    // there.
    DestroyWindow(window_);
}

bool pumpWindowMessages(int* exitCode)
{
    bool quit = false;
    MSG message;
    // Bounded: a window that never validates its update region would repaint forever.
    for (int n = 0; n < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++n) {
        // WM_QUIT is never dispatched; the loop keeps draining, and with several the last exit
        // code is kept.
        if (message.message == WM_QUIT) {
            quit = true;
            if (exitCode)
                *exitCode = static_cast<int>(message.wParam);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return quit;
}

} // namespace pmhost
