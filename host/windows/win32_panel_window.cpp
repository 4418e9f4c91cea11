#include "windows/win32_panel_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include "core/host_error.h"
#include "core/text.h"
#include "drawing/gdiplus_context.h"
#include "gui/gui_windows_host.h"
#include "gui/window_based_panel.h"
#include "windows/win32_window_frame.h"

namespace pmhost {

namespace {

constexpr const wchar_t* kClassName = L"PatchmillPanelWindow";

// Panels do not paint their background; the window shows them on a light grey.
constexpr uint8_t kBackground = 0xEC;
constexpr COLORREF kBackgroundColour = RGB(kBackground, kBackground, kBackground);

// The panel's size is the patch's: the window keeps it (no sizing border, no maximising).
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The window's class, registered with the program once and kept.
void registerPanelWindowClass(WNDPROC procedure)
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
        throw HostError("cannot register the panel window class (error " + std::to_string(error) + ")");
}

std::wstring wide(const std::string& utf8)
{
    const std::u16string text = widen(utf8);
    return std::wstring(text.begin(), text.end());
}

} // namespace

Win32PanelWindow::Win32PanelWindow(PanelSide& panels, int32_t instance, int left, int top, int width, int height,
                                   const std::string& title)
    : panels_(panels), instance_(instance), width_(width), height_(height), pixelWidth_(width), pixelHeight_(height)
{
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        throw HostError("a panel window of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels cannot be shown (1 to 16384 each)");
    if (panels_.isWindowBased(instance_))
        kind_ = panels_.windowBasedPanel(instance_).winGdi() ? Kind::GdiWindow : Kind::Composited;
    registerPanelWindowClass(&Win32PanelWindow::procedure);

    // Made at the primary monitor's scale, then fitted to the one it is on; the system's
    // smallest size for a window with a title bar (wider than a small panel) is not applied.
    const SIZE first = frameForClient(width, height, kStyle, 0, kDefaultDpi);
    window_ = CreateWindowExW(0, kClassName, wide(title).c_str(), kStyle, left, top, first.cx, first.cy, nullptr,
                              nullptr, GetModuleHandleW(nullptr), this);
    if (!window_)
        throw HostError("cannot open a window for panel instance " + std::to_string(instance_) + " (error " +
                        std::to_string(GetLastError()) + ")");
    fit(dpiOfWindow(window_), left, top);

    if (kind_ == Kind::GdiWindow) {
        HWND child = nullptr;
        panels_.windowBasedPanel(instance_).winGdi()->createPanelWindow(window_, &child);
        if (!child) {
            DestroyWindow(window_);
            throw HostError("panel instance " + std::to_string(instance_) + " could not open its own window");
        }
        panelWindow_ = child;
    } else if (kind_ == Kind::Composited) {
        // The host's composited service, as this window takes it (abi/gui_windows.h).
        WindowsGuiServices& services = panels_.windowServices(instance_);
        services.setCompositedAnswers(abi::kOk, 0);
        services.onComposited([this, &services](const CompositedCall& call) {
            switch (call.slot) {
            case 3:
                compositedCapture_ = true;
                SetCapture(window_);
                break;
            case 4:
                break;
            case 5:
                compositedCapture_ = false;
                if (GetCapture() == window_)
                    ReleaseCapture();
                break;
            case 6:
                dirty_ = true;
                break;
            default:
                break;
            }
            services.setCompositedAnswers(abi::kOk, compositedCapture_ ? 1 : 0);
        });
    }
    collect();
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
}

void Win32PanelWindow::fit(UINT dpi, int x, int y)
{
    scale_ = kind_ == Kind::Drawing ? static_cast<double>(dpi) / kDefaultDpi : 1.0;
    pixelWidth_ = std::max(1, static_cast<int>(width_ * scale_ + 0.5));
    pixelHeight_ = std::max(1, static_cast<int>(height_ * scale_ + 0.5));
    frame_ = frameForClient(pixelWidth_, pixelHeight_, kStyle, 0, dpi);
    SetWindowPos(window_, nullptr, x, y, frame_.cx, frame_.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    picture_.clear();
    dirty_ = true;
}

int Win32PanelWindow::outerWidth() const
{
    RECT r{};
    GetWindowRect(window_, &r);
    return r.right - r.left;
}

Win32PanelWindow::~Win32PanelWindow()
{
    if (kind_ == Kind::Composited)
        panels_.windowServices(instance_).onComposited(nullptr);
    if (kind_ == Kind::GdiWindow)
        panels_.windowBasedPanel(instance_).winGdi()->destroyPanelWindow();
    if (captured_ && GetCapture() == window_)
        ReleaseCapture();
    // No message reaches this object any more.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

LRESULT CALLBACK Win32PanelWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32PanelWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32PanelWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->message(message, wParam, lParam);
}

LRESULT Win32PanelWindow::message(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer where the client area's pixels say; perform() takes it to the panel's own.
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const bool inside = x >= 0 && y >= 0 && x < pixelWidth_ && y < pixelHeight_;
    const bool shift = (wParam & MK_SHIFT) != 0, control = (wParam & MK_CONTROL) != 0;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window_, &paint);
        if (picture_.size() == static_cast<size_t>(pixelWidth_) * static_cast<size_t>(pixelHeight_)) {
            copyPixelsTo(dc, 0, 0, picture_.data(), pixelWidth_, pixelHeight_);
        } else {
            HBRUSH background = CreateSolidBrush(kBackgroundColour);
            FillRect(dc, &paint.rcPaint, background);
            DeleteObject(background);
            if (kind_ != Kind::GdiWindow)
                dirty_ = true;
        }
        EndPaint(window_, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // the picture covers the whole client area
    case WM_LBUTTONDOWN:
        perform(PanelAction::Kind::PointerDown, pointer_flags::forPointer(true, true, shift, control), x, y);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        perform(PanelAction::Kind::PointerDown, 0, x, y);
        return 0;
    case WM_XBUTTONDOWN:
        perform(PanelAction::Kind::PointerDown, 0, x, y);
        return TRUE;
    case WM_MOUSEMOVE:
        if (!trackingLeave_) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
            trackingLeave_ = TrackMouseEvent(&track) != FALSE;
        }
        if (!pointerInside_ && inside) {
            pointerInside_ = true;
            perform(PanelAction::Kind::Hover, 0, x, y);
        }
        perform(PanelAction::Kind::PointerMove,
                pointer_flags::forPointer(false, (wParam & MK_LBUTTON) != 0, shift, control), x, y);
        return 0;
    case WM_LBUTTONUP:
        // The first button was held up to this release, as the flags say.
        perform(PanelAction::Kind::PointerUp, pointer_flags::forPointer(false, true, shift, control), x, y);
        // A drag that ends outside the window may have told the panel it is hovered (a plain
        // drag does): letting go there ends hovering.
        if (pointerInside_ && !inside) {
            pointerInside_ = false;
            perform(PanelAction::Kind::Leave, 0, x, y);
        }
        return 0;
    case WM_MOUSELEAVE:
        trackingLeave_ = false;
        // While the panel holds the capture, the release says where the pointer ended up.
        if (pointerInside_ && GetCapture() != window_) {
            pointerInside_ = false;
            perform(PanelAction::Kind::Leave, 0, -1, -1);
        }
        return 0;
    case WM_GETMINMAXINFO:
        // The frame fitted to the panel, however small: not the system's smallest.
        if (frame_.cx > 0) {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = POINT{frame_.cx, frame_.cy};
            return 0;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale: the place the system suggests, the panel's size
        // at the new scale.
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        fit(HIWORD(wParam), suggested->left, suggested->top);
        return 0;
    }
    case WM_CLOSE:
        closed_ = true;
        ShowWindow(window_, SW_HIDE);
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void Win32PanelWindow::perform(PanelAction::Kind kind, int32_t flags, int x, int y)
{
    if (kind_ == Kind::GdiWindow)
        return; // the panel's own window takes the pointer
    PanelAction action;
    action.instance = instance_;
    action.kind = kind;
    action.flags = flags;
    action.x = static_cast<float>(x / scale_);
    action.y = static_cast<float>(y / scale_);
    panels_.perform(action);
    collect();
}

void Win32PanelWindow::paintIfNeeded()
{
    if (!dirty_ || closed_)
        return;
    dirty_ = false;
    if (kind_ == Kind::GdiWindow) {
        InvalidateRect(panelWindow_, nullptr, TRUE);
        ++paints_;
        return;
    }
    if (kind_ == Kind::Composited) {
        paintComposited();
    } else {
        GdiPlusContext picture(pixelWidth_, pixelHeight_);
        picture.scaleBy(scale_);
        picture.clear(kBackground, kBackground, kBackground);
        panels_.panel(instance_).render(picture.object());
        collect();
        picture_.resize(picture.pixels().size());
        std::transform(picture.pixels().begin(), picture.pixels().end(), picture_.begin(),
                       [](uint32_t argb) { return argb & 0xFFFFFFu; });
    }
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    ++paints_;
}

void Win32PanelWindow::paintComposited()
{
    // The panel paints into an image of its size, on the window's background.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(window_);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(window_, screen);
    HBITMAP image = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !image || !bits) {
        if (image)
            DeleteObject(image);
        if (dc)
            DeleteDC(dc);
        return;
    }
    HGDIOBJ previous = SelectObject(dc, image);
    RECT all{0, 0, width_, height_};
    HBRUSH background = CreateSolidBrush(kBackgroundColour);
    FillRect(dc, &all, background);
    DeleteObject(background);
    const int saved = SaveDC(dc);
    panels_.windowBasedPanel(instance_).composited()->paint(static_cast<int64_t>(reinterpret_cast<intptr_t>(dc)));
    RestoreDC(dc, saved);
    GdiFlush();
    picture_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    std::memcpy(picture_.data(), bits, picture_.size() * 4);
    for (uint32_t& p : picture_)
        p &= 0xFFFFFFu;
    SelectObject(dc, previous);
    DeleteObject(image);
    DeleteDC(dc);
    collect();
}

void Win32PanelWindow::collect()
{
    // What the panel sent goes on to the processors first.
    panels_.forward(instance_);
    GuiHost& host = panels_.host(instance_);
    if (kind_ == Kind::Drawing) {
        if (!host.invalidations().empty())
            dirty_ = true;
        if (host.captured() && !captured_) {
            SetCapture(window_);
            captured_ = true;
        } else if (!host.captured() && captured_) {
            captured_ = false;
            if (GetCapture() == window_)
                ReleaseCapture();
        }
    } else if (kind_ == Kind::Composited) {
        panels_.windowServices(instance_).clearCompositedCalls();
    }
    // What the panel sent has gone on to the processors; the records are done with.
    host.clearRecords();
}

void pumpPanelWindows(int milliseconds)
{
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::max(milliseconds, 0)), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    pumpWindowMessages();
}

} // namespace pmhost
