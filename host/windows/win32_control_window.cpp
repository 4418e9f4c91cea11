#include "windows/win32_control_window.h"

#include <windowsx.h>

#include <algorithm>

#include "core/host_error.h"
#include "core/text.h"
#include "drawing/gdiplus_context.h"

namespace pmhost {

namespace {

constexpr const wchar_t* kClassName = L"PatchmillControlWindow";

// The window's class, registered with the program once and kept.
void registerControlWindowClass(WNDPROC procedure)
{
    static const DWORD error = [procedure]() -> DWORD {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass) != 0 ? 0 : GetLastError();
    }();
    if (error != 0)
        throw HostError("cannot register the control window class (error " + std::to_string(error) + ")");
}

} // namespace

Win32ControlWindow::Win32ControlWindow(const Patch& patch, ValueQueue& toProcessors, int left, int top,
                                       const std::string& title)
    : surface_(patch, toProcessors)
{
    registerControlWindowClass(&Win32ControlWindow::procedure);
    // The layout's size: the window keeps it (no sizing border, no maximising).
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, surface_.width(), surface_.height()};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const std::u16string name = widen(title);
    const std::wstring wideName(name.begin(), name.end());
    window_ = CreateWindowExW(0, kClassName, wideName.c_str(), style, left, top, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_)
        throw HostError("cannot open the control window (error " + std::to_string(GetLastError()) + ")");
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
}

Win32ControlWindow::~Win32ControlWindow()
{
    if (GetCapture() == window_)
        ReleaseCapture();
    // No message reaches this object any more.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

LRESULT CALLBACK Win32ControlWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32ControlWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32ControlWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->message(message, wParam, lParam);
}

LRESULT Win32ControlWindow::message(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window_, &paint);
        const int width = surface_.width(), height = surface_.height();
        if (picture_.size() == static_cast<size_t>(width) * static_cast<size_t>(height)) {
            copyPixelsTo(dc, 0, 0, picture_.data(), width, height);
        } else {
            const uint8_t grey = ControlSurface::kBackground;
            HBRUSH background = CreateSolidBrush(RGB(grey, grey, grey));
            FillRect(dc, &paint.rcPaint, background);
            DeleteObject(background);
            surface_.changed();
        }
        EndPaint(window_, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // the picture covers the whole client area
    case WM_LBUTTONDOWN:
        surface_.press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // A slider follows the pointer wherever it goes until it is let go.
        if (surface_.dragging())
            SetCapture(window_);
        return 0;
    case WM_MOUSEMOVE:
        if (surface_.dragging() && (wParam & MK_LBUTTON) != 0)
            surface_.drag(GET_X_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        surface_.release();
        if (GetCapture() == window_)
            ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        surface_.release();
        return 0;
    case WM_CHAR:
        character(static_cast<char16_t>(wParam));
        return 0;
    case WM_CLOSE:
        closed_ = true;
        surface_.release();
        ShowWindow(window_, SW_HIDE);
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void Win32ControlWindow::character(char16_t unit)
{
    if (unit >= 0xD800 && unit < 0xDC00) {
        highSurrogate_ = unit;
        return;
    }
    const char16_t high = highSurrogate_;
    highSurrogate_ = 0;
    if (unit >= 0xDC00 && unit < 0xE000) {
        if (high != 0)
            surface_.type(std::u16string{high, unit});
        return;
    }
    switch (unit) {
    case u'\r':
        surface_.enter();
        break;
    case 0x1B:
        surface_.escape();
        break;
    case 0x08:
        surface_.backspace();
        break;
    default:
        surface_.type(std::u16string(1, unit));
        break;
    }
}

void Win32ControlWindow::show(const CrossingValue& value)
{
    surface_.show(value);
}

void Win32ControlWindow::paintIfNeeded()
{
    if (closed_ || !surface_.takeChanged())
        return;
    GdiPlusContext picture(surface_.width(), surface_.height());
    picture.clear(ControlSurface::kBackground, ControlSurface::kBackground, ControlSurface::kBackground);
    surface_.paint(picture);
    picture_.resize(picture.pixels().size());
    std::transform(picture.pixels().begin(), picture.pixels().end(), picture_.begin(),
                   [](uint32_t argb) { return argb & 0xFFFFFFu; });
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
}

} // namespace pmhost
