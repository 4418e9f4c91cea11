/*
 * Implements the Windows panel bases: reference counting for MpGuiBase, MpGuiWindowsGfxBase with
 * its child window, and PmGuiWindowsGfxBase and PmGuiCompositedGfxBase, which add further host
 * links. setHost chains through the bases; each one queries one more host interface and refuses
 * the host when that interface is missing. createPanelWindow registers the shared window class for
 * the first open window, creates the window at the arranged rectangle and stores the panel in the
 * window's user data. panelWindowProcedure uses that pointer to route messages to
 * handleWindowMessage and from there to the overridable handlers. destroyPanelWindow and the
 * destructor undo these steps, unregistering the class when openWindowCount drops back to 0.
 */
#include "mp_sdk_gui_windows.h"

#include <cstring>

namespace pmi_gui {

using namespace pmi;
using namespace pmi_gui_api;

namespace {

// Panel windows open in this module: the window class lives while it is above 0. Touched on
// the user-interface thread only.
int32_t openWindowCount = 0;

// Compilation stops for any target where WNDCLASSEXW is not 80 bytes.
static_assert(sizeof(WNDCLASSEXW) == 80, "the window class description of 64-bit Windows");

HINSTANCE moduleHandle()
{
    // The class is registered and unregistered under this handle, so both calls must get the same
    // value.
    return static_cast<HINSTANCE>(moduleInstance());
}

// Queries `host` for `iid` into a plain link, which is never released; the query's result.
template <typename T>
int32_t queryPlain(IMpUnknown* host, const MpGuid& iid, T*& link)
{
    void* found = nullptr;
    // The query's result is returned unchanged, while callers decide by whether the link came back
    // null, since found starts null.
    const int32_t result = host->queryInterface(iid, &found);
    link = static_cast<T*>(found);
    return result;
}

// The class's window procedure. Messages that arrive before the window knows its panel (while
// CreateWindowExW runs) or after the panel let go of it get the default handling.
LRESULT CALLBACK panelWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // GWLP_USERDATA holds the panel pointer that createPanelWindow sets and the destructor sets
    // back to 0.
    auto* panel = reinterpret_cast<MpGuiWindowsGfxBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!panel)
        return DefWindowProcW(window, message, wParam, lParam);
    return panel->handleWindowMessage(window, message, wParam, lParam);
}

// The pointer position of a mouse message: two signed 16-bit client coordinates.
IntPoint pointOf(LPARAM lParam)
{
    const auto bits = static_cast<uint32_t>(lParam);
    // The int16_t casts keep the sign, so positions left of or above the window while it holds the
    // capture come out negative: a low word of 0xFFF6 gives x = -10.
    return IntPoint{static_cast<int16_t>(bits & 0xFFFF), static_cast<int16_t>(bits >> 16)};
}

// Sizes are clamped to 15..100 pixels.
int32_t clampSide(int32_t side)
{
    // Examples: 10 gives 15, 50 stays 50, and 200 gives 100.
    return side < 15 ? 15 : side > 100 ? 100 : side;
}

int32_t measureClamped(IntSize available, IntSize* returnDesired)
{
    if (!returnDesired)
        return MP_FAIL;
    *returnDesired = available;
    returnDesired->width = clampSide(returnDesired->width);
    returnDesired->height = clampSide(returnDesired->height);
    return MP_OK;
}

int32_t keepRect(const IntRect* finalRect, IntRect& layoutRect)
{
    if (!finalRect)
        return MP_FAIL;
    // The rectangle is only stored: there is no comparison and no repaint request, and the window
    // is not moved here.
    std::memcpy(&layoutRect, finalRect, sizeof(IntRect));
    return MP_OK;
}

} // namespace

// ---- MpGuiBase ---------------------------------------------------------------------------

int32_t MpGuiBase::addRef()
{
    return ++refCount;
}

int32_t MpGuiBase::release()
{
    if (--refCount == 0) {
        // The object destroys itself at the last release, so no member may be touched after this
        // line.
        delete this;
        return 0;
    }
    return refCount;
}

// ---- MpGuiWindowsGfxBase -----------------------------------------------------------------

MpGuiWindowsGfxBase::~MpGuiWindowsGfxBase()
{
    if (windowHandle) {
        // The deriving panel is already gone: the window must not reach this object again,
        // not even while it is destroyed.
        SetWindowLongPtrW(windowHandle, GWLP_USERDATA, 0);
        // Destroys the window and counts it down, unregistering the class if it was the last open
        // panel window.
        MpGuiWindowsGfxBase::destroyPanelWindow();
    }
}

int32_t MpGuiWindowsGfxBase::queryInterface(const MpGuid& iid, void** returnInterface)
{
    // Only IMpGraphicsWinGdi is answered here; every other identifier goes to MpGuiBase.
    if (iid == IID_IMpGraphicsWinGdi) {
        *returnInterface = static_cast<IMpGraphicsWinGdi*>(this);
        addRef();
        return MP_OK;
    }
    return MpGuiBase::queryInterface(iid, returnInterface);
}

int32_t MpGuiWindowsGfxBase::addRef()
{
    return ++refCount;
}

int32_t MpGuiWindowsGfxBase::release()
{
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

int32_t MpGuiWindowsGfxBase::setHost(IMpUnknown* host)
{
    if (MpGuiBase::setHost(host) == MP_FAIL)
        return MP_FAIL; // a host that is null or lacks IMpHostGuiLegacy
    // When the link is found, setHost returns the query's own result.
    const int32_t result = queryPlain(host, IID_IMpHostWinGdi, winGdiHost);
    if (!winGdiHost) {
        MP_ASSERT_MSG(false, "Wrong host interface supplied or 'graphicsApi' wrong in XML");
        // A host without IMpHostWinGdi stops checking builds at the assertion and is then refused.
        return refuseHost();
    }
    return result;
}

int32_t MpGuiWindowsGfxBase::measure(IntSize available, IntSize* returnDesired)
{
    return measureClamped(available, returnDesired);
}

int32_t MpGuiWindowsGfxBase::arrange(const IntRect* finalRect)
{
    return keepRect(finalRect, layoutRect);
}

int32_t MpGuiWindowsGfxBase::createPanelWindow(HWND parent, HWND* returnWindow)
{
    if (!returnWindow)
        return MP_FAIL;
    // Post-increment: the class is registered only when the count goes from 0 to 1, before the
    // window that needs it is created.
    if (openWindowCount++ == 0)
        registerPanelClass();
    *returnWindow = nullptr;

    // Both start at 0, so an override that sets only one of them leaves the other at 0; the
    // default sets only style.
    int32_t style = 0;
    int32_t extendedStyle = 0;
    getWindowStyles(&style, &extendedStyle);
    // The window takes the rectangle last given to arrange: {10,20,110,70} gives position 10,20
    // and size 100x50.
    HWND window = CreateWindowExW(static_cast<DWORD>(extendedStyle), panelWindowClassName, nullptr,
                                  static_cast<DWORD>(style), layoutRect.left, layoutRect.top,
                                  layoutRect.right - layoutRect.left, layoutRect.bottom - layoutRect.top,
                                  parent, nullptr, moduleHandle(), nullptr);
    if (!window) {
        // No window came of it: the count goes back, and so does the class when it was
        // registered for this window alone.
        if (--openWindowCount == 0)
            unregisterPanelClass();
        return MP_OK;
    }
    windowHandle = window;
    *returnWindow = window;
    // From here on, panelWindowProcedure forwards this window's messages to this panel.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return MP_OK;
}

int32_t MpGuiWindowsGfxBase::destroyPanelWindow()
{
    if (windowHandle) {
        DestroyWindow(windowHandle);
        // Cleared so that a second call, or the destructor after an explicit call, neither
        // destroys the window again nor counts it down twice.
        windowHandle = nullptr;
        if (--openWindowCount == 0)
            unregisterPanelClass();
    }
    return MP_OK;
}

LRESULT MpGuiWindowsGfxBase::handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // For the mouse messages, wParam carries the key and button flags, which are passed on
    // unchanged.
    const auto flags = static_cast<int32_t>(wParam);
    switch (message) {
    // Each handled message returns 1 without going to DefWindowProcW.
    case WM_MOUSEMOVE:
        pointerMoved(flags, pointOf(lParam));
        return 1;
    case WM_LBUTTONDOWN:
        leftButtonDown(flags, pointOf(lParam));
        return 1;
    case WM_LBUTTONUP:
        leftButtonUp(flags, pointOf(lParam));
        return 1;
    case WM_TIMER:
        timerElapsed();
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint must pair on every WM_PAINT; they validate the update region,
        // and without them Windows keeps sending WM_PAINT.
        HDC deviceContext = BeginPaint(window, &paint);
        paintWindow(deviceContext);
        EndPaint(window, &paint);
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 1;
    case WM_DESTROY:
        // A window of its own, not a child of the host's: closing it ends the message loop.
        if (!GetParent(window))
            PostQuitMessage(0);
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int32_t MpGuiWindowsGfxBase::fillWindowClass(WNDCLASSEXW* windowClass)
{
    // The whole window is redrawn whenever its width or height changes.
    windowClass->style = CS_VREDRAW | CS_HREDRAW;
    // Every panel window of this module shares this procedure and therefore the user-data lookup.
    windowClass->lpfnWndProc = panelWindowProcedure;
    windowClass->hInstance = moduleHandle();
    windowClass->hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass->lpszClassName = panelWindowClassName;
    return MP_OK;
}

// Default styles make a visible child window; extendedStyle is left as the caller set it.
int32_t MpGuiWindowsGfxBase::getWindowStyles(int32_t* style, int32_t* extendedStyle)
{
    *style = static_cast<int32_t>(WS_CHILD | WS_VISIBLE);
    return MP_OK;
}

int32_t MpGuiWindowsGfxBase::registerPanelClass()
{
    WNDCLASSEXW windowClass;
    // Zeroed first, so every field that fillWindowClass leaves unset is 0, such as the icon, menu
    // and background brush.
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.cbSize = sizeof windowClass;
    fillWindowClass(&windowClass);
    // The result is not checked; a missing class shows up as a null window from CreateWindowExW.
    RegisterClassExW(&windowClass);
    return MP_OK;
}

int32_t MpGuiWindowsGfxBase::unregisterPanelClass()
{
    // Uses the same class name and module handle as the registration, as unregistering requires.
    UnregisterClassW(panelWindowClassName, moduleHandle());
    return MP_OK;
}

int32_t MpGuiWindowsGfxBase::paintWindow(HDC)
{
    return MP_OK;
}

int32_t MpGuiWindowsGfxBase::leftButtonDown(int32_t, IntPoint)
{
    return MP_OK;
}

int32_t MpGuiWindowsGfxBase::leftButtonUp(int32_t, IntPoint)
{
    return MP_OK;
}

int32_t MpGuiWindowsGfxBase::pointerMoved(int32_t, IntPoint)
{
    return MP_OK;
}

int32_t MpGuiWindowsGfxBase::timerElapsed()
{
    return MP_OK;
}

BOOL MpGuiWindowsGfxBase::invalidateRect(const RECT* area, bool erase)
{
    if (!windowHandle)
        return FALSE;
    // A null area invalidates the whole client area; erase asks for the background to be erased
    // before painting.
    return InvalidateRect(windowHandle, area, erase ? TRUE : FALSE);
}

bool MpGuiWindowsGfxBase::getCapture() const
{
    // Without a window, no capture is this panel's (GetCapture gives null then too).
    return windowHandle && GetCapture() == windowHandle;
}

void MpGuiWindowsGfxBase::setCapture()
{
    // While the window holds the capture, mouse messages keep arriving after the pointer leaves
    // it, which is why pointOf keeps coordinates signed.
    SetCapture(windowHandle);
}

void MpGuiWindowsGfxBase::releaseCapture()
{
    // ReleaseCapture releases whichever window of this thread holds the capture.
    ReleaseCapture();
}

int32_t MpGuiWindowsGfxBase::getOpenWindowCount()
{
    return openWindowCount;
}

// ---- PmGuiWindowsGfxBase -----------------------------------------------------------------

int32_t PmGuiWindowsGfxBase::addRef()
{
    return ++refCount;
}

int32_t PmGuiWindowsGfxBase::release()
{
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

int32_t PmGuiWindowsGfxBase::setHost(IMpUnknown* host)
{
    // Chains through MpGuiWindowsGfxBase::setHost, so this panel needs IMpHostGuiLegacy,
    // IMpHostWinGdi and IPmHostWindowsGfx.
    if (MpGuiWindowsGfxBase::setHost(host) == MP_FAIL)
        return MP_FAIL;
    const int32_t result = queryPlain(host, IID_IPmHostWindowsGfx, windowsGfxHost);
    if (!windowsGfxHost) {
        MP_ASSERT_MSG(false, "Wrong host interface supplied");
        return refuseHost();
    }
    return result;
}

// ---- PmGuiCompositedGfxBase --------------------------------------------------------------

int32_t PmGuiCompositedGfxBase::queryInterface(const MpGuid& iid, void** returnInterface)
{
    // Only IPmGraphicsComposited is answered here; every other identifier goes to MpGuiBase.
    if (iid == IID_IPmGraphicsComposited) {
        *returnInterface = static_cast<IPmGraphicsComposited*>(this);
        addRef();
        return MP_OK;
    }
    return MpGuiBase::queryInterface(iid, returnInterface);
}

int32_t PmGuiCompositedGfxBase::addRef()
{
    return ++refCount;
}

int32_t PmGuiCompositedGfxBase::release()
{
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

int32_t PmGuiCompositedGfxBase::setHost(IMpUnknown* host)
{
    // A missing composited link is refused without an assertion, unlike in the Windows bases.
    if (MpGuiBase::setHost(host) == MP_FAIL)
        return MP_FAIL;
    const int32_t result = queryPlain(host, IID_IPmHostComposited, compositedHost);
    if (!compositedHost)
        return refuseHost();
    return result;
}

int32_t PmGuiCompositedGfxBase::measure(IntSize available, IntSize* returnDesired)
{
    return measureClamped(available, returnDesired);
}

int32_t PmGuiCompositedGfxBase::arrange(const IntRect* finalRect)
{
    return keepRect(finalRect, layoutRect);
}

int32_t PmGuiCompositedGfxBase::compositedOperation3()
{
    // Each of these operations forwards to the composited host and returns MP_FAIL when setHost
    // found no link.
    return compositedHost ? compositedHost->operation3() : MP_FAIL;
}

bool PmGuiCompositedGfxBase::compositedOperation4()
{
    if (!compositedHost)
        return false;
    // value stays 0 if the host does not write it, which gives false.
    int32_t value = 0;
    compositedHost->operation4(&value);
    return value != 0;
}

int32_t PmGuiCompositedGfxBase::compositedOperation5()
{
    return compositedHost ? compositedHost->operation5() : MP_FAIL;
}

int32_t PmGuiCompositedGfxBase::compositedOperation6(void* argument)
{
    return compositedHost ? compositedHost->operation6(argument) : MP_FAIL;
}

} // namespace pmi_gui
