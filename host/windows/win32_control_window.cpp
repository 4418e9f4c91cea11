/*
 * Shows ControlSurface's picture in a Win32 window and hands the surface the pointer, wheel, keys
 * and typed characters that reach it. The constructor registers the window class once, sizes the
 * window from the surface's width and the screen's work area, and passes `this` to
 * CreateWindowExW; the static procedure binds the window to the object at WM_NCCREATE and routes
 * later messages to message(). paintIfNeeded draws the surface through GDI+, keeps the pixels in
 * picture_ and has WM_PAINT copy them, while WM_PAINT fills grey and asks for a new paint whenever
 * picture_ does not match the current view size.
 */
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
    // The lambda runs on the first call only, so a failed registration is remembered and every
    // later window throws the same error.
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
    // As wide as the rows; as tall as the user likes up to all of them (a sizing border), and at
    // first no taller than the screen's work area: the rest scrolls into view.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME;
    // If the work-area query does not fill the rectangle in, a bottom of 768 stands in for the
    // screen.
    RECT work{0, 0, 0, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // A client area of zero height gives the frame's height alone: with a work-area bottom of 1040
    // and a 39-pixel frame, the rows may take up to 1001 pixels.
    RECT frame{0, 0, surface_.width(), 0};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int frameHeight = frame.bottom - frame.top;
    surface_.setViewHeight(surface_.preferredHeight(static_cast<int>(work.bottom) - frameHeight, top));
    frame = RECT{0, 0, surface_.width(), surface_.viewHeight()};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const std::u16string name = widen(title);
    const std::wstring wideName(name.begin(), name.end());
    // `this` travels as the creation parameter that procedure picks up at WM_NCCREATE.
    window_ = CreateWindowExW(0, kClassName, wideName.c_str(), style, left, top, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_)
        throw HostError("cannot open the control window (error " + std::to_string(GetLastError()) + ")");
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
}

Win32ControlWindow::~Win32ControlWindow()
{
    // Releasing the capture while still bound sends WM_CAPTURECHANGED to message(), so the surface
    // lets go of a slider it was dragging.
    if (GetCapture() == window_)
        ReleaseCapture();
    // No message reaches this object any more.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

LRESULT CALLBACK Win32ControlWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages sent before WM_NCCREATE (WM_GETMINMAXINFO among them) find no object and go to
    // DefWindowProcW.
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
        const int width = surface_.width(), height = surface_.viewHeight();
        // picture_ matches only after a paint at the current size, for example 300 x 500 = 150000
        // pixels; WM_SIZE empties it.
        if (picture_.size() == static_cast<size_t>(width) * static_cast<size_t>(height)) {
            copyPixelsTo(dc, 0, 0, picture_.data(), width, height);
        } else {
            const uint8_t grey = ControlSurface::kBackground;
            HBRUSH background = CreateSolidBrush(RGB(grey, grey, grey));
            FillRect(dc, &paint.rcPaint, background);
            DeleteObject(background);
            // Asks the surface for a repaint, so a picture of the right size follows at the next
            // paintIfNeeded.
            surface_.changed();
        }
        EndPaint(window_, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // the picture covers the whole client area
    case WM_GETMINMAXINFO: {
        // The width stays the rows'; the height goes up to all of them.
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        // The smallest height shows three rows and the largest all of them, converted to outer
        // sizes with the window's current style.
        RECT least{0, 0, surface_.width(), 3 * ControlLayout::kRowHeight};
        RECT most{0, 0, surface_.width(), surface_.height()};
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
        AdjustWindowRectEx(&least, style, FALSE, 0);
        AdjustWindowRectEx(&most, style, FALSE, 0);
        limits->ptMinTrackSize = {least.right - least.left, least.bottom - least.top};
        limits->ptMaxTrackSize = {most.right - most.left, most.bottom - most.top};
        return 0;
    }
    case WM_SIZE:
        // The client height is zero while the window is minimized; that is skipped so the view
        // does not shrink to nothing.
        if (HIWORD(lParam) > 0 && HIWORD(lParam) != surface_.viewHeight()) {
            surface_.setViewHeight(HIWORD(lParam));
            picture_.clear();
        }
        return 0;
    case WM_LBUTTONDOWN:
        surface_.press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), static_cast<uint32_t>(GetMessageTime()),
                       (wParam & MK_SHIFT) != 0);
        // A slider follows the pointer wherever it goes until it is let go.
        if (surface_.dragging())
            SetCapture(window_);
        return 0;
    case WM_MOUSEMOVE:
        if (surface_.dragging() && (wParam & MK_LBUTTON) != 0)
            surface_.drag(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), (wParam & MK_SHIFT) != 0);
        return 0;
    case WM_MOUSEWHEEL: {
        // The wheel's place comes in screen coordinates.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window_, &at);
        // Partial turns add up across messages: two deltas of 60 make 120, one step, remainder 0.
        // The division truncates toward zero, so a remainder of -60 is kept for the next turn
        // down.
        wheelDelta_ += GET_WHEEL_DELTA_WPARAM(wParam);
        const int steps = wheelDelta_ / WHEEL_DELTA;
        wheelDelta_ -= steps * WHEEL_DELTA;
        surface_.wheel(at.x, at.y, steps, (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0);
        return 0;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_PRIOR:
            surface_.key(ControlKey::PageUp);
            return 0;
        case VK_NEXT:
            surface_.key(ControlKey::PageDown);
            return 0;
        case VK_HOME:
            surface_.key(ControlKey::Home);
            return 0;
        case VK_END:
            surface_.key(ControlKey::End);
            return 0;
        case VK_UP:
            surface_.key(ControlKey::Up);
            return 0;
        case VK_DOWN:
            surface_.key(ControlKey::Down);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
        }
    case WM_LBUTTONUP:
        surface_.release();
        if (GetCapture() == window_)
            ReleaseCapture();
        return 0;
    // The capture can be taken away without a button release (another window takes it, say); the
    // drag ends then too.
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
    // A character above U+FFFF arrives as two units, for example 0xD83D then 0xDE00; the first is
    // held until its partner comes.
    if (unit >= 0xD800 && unit < 0xDC00) {
        highSurrogate_ = unit;
        return;
    }
    const char16_t high = highSurrogate_;
    highSurrogate_ = 0;
    // A second half with no first half before it is dropped, and any unit other than a first half
    // forgets a held one.
    if (unit >= 0xDC00 && unit < 0xE000) {
        if (high != 0)
            surface_.type(std::u16string{high, unit});
        return;
    }
    switch (unit) {
    // Control keys arrive as control codes through WM_CHAR: Ctrl+S as 0x13, Enter, Escape and
    // Backspace as their codes.
    case 0x13: // Ctrl+S
        surface_.requestSave();
        break;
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
    GdiPlusContext picture(surface_.width(), surface_.viewHeight());
    picture.clear(ControlSurface::kBackground, ControlSurface::kBackground, ControlSurface::kBackground);
    surface_.paint(picture);
    picture_.resize(picture.pixels().size());
    // GDI+ gives 0xAARRGGBB; the alpha byte is cleared to keep the 0x00RRGGBB form picture_ holds.
    std::transform(picture.pixels().begin(), picture.pixels().end(), picture_.begin(),
                   [](uint32_t argb) { return argb & 0xFFFFFFu; });
    // No erase is asked for, and UpdateWindow sends WM_PAINT at once, so the new picture is on
    // screen before this returns.
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
}

} // namespace pmhost
