#pragma once
// Window-based panel bases (Windows only), on the first-generation base MpGuiBase_base:
//   MpGuiBase               adds its own reference count
//   MpGuiWindowsGfxBase     owns a child window inside the host's window and paints it with GDI
//                           (IMpGraphicsWinGdi)
//   PmGuiWindowsGfxBase     the same, for hosts that also offer IPmHostWindowsGfx
//   PmGuiCompositedGfxBase  laid out by the host, which composites it (IPmGraphicsComposited)
// They come with the current revision of the GUI framework, as PmSdk3::gui_windows. A panel
// links that library and includes this header in addition to mp_sdk_gui.h.
//
// Threads: everything here runs on the host's user-interface thread, the thread that owns the
// panels' windows; the module-wide count of open windows relies on that.

#include "mp_api_gui_windows.h"
#include "mp_sdk_gui.h"

#if MP_GUI_EARLIER
#error "the window-based panel bases come with the current GUI framework revision (PmSdk3::gui)"
#endif

namespace pmi_gui {

using pmi_gui_api::IntPoint;
using pmi_gui_api::IntRect;
using pmi_gui_api::IntSize;

// The class name of every panel window of a module.
inline constexpr const wchar_t* panelWindowClassName = L"DefaultMpWClass";

// A first-generation panel that counts its references itself. The host is handed over through
// IMpLegacyInitialization or IoldSchoolInitialisation, as on MpGuiBase_base.
class MpGuiBase : public MpGuiBase_base {
public:
    // The count of the most-derived class is the one the interfaces reach.
    int32_t addRef() override;
    int32_t release() override; // the last release destroys the panel

private:
    int32_t refCount = 1;
};

// A panel with a child window of its own. The host lays it out (measure, arrange), then asks
// for the window inside its own (createPanelWindow) and later takes it down
// (destroyPanelWindow). The window class is registered with the module's first panel window
// and unregistered with its last. A panel released with its window still open destroys the
// window first.
class MpGuiWindowsGfxBase : public MpGuiBase, public pmi_gui_api::IMpGraphicsWinGdi {
public:
    MpGuiWindowsGfxBase() = default;
    ~MpGuiWindowsGfxBase() override;

    // IMpUnknown, shared by every part: IMpGraphicsWinGdi answers with that part, the rest as
    // MpGuiBase_base. The caller owns the reference returned.
    int32_t queryInterface(const pmi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override;
    int32_t release() override;

    // Negotiates as MpGuiBase_base, then asks for IMpHostWinGdi; a host without it is refused
    // with -1 (refuseHost). Returns the last query's result.
    int32_t setHost(pmi::IMpUnknown* host) override;

    // IMpGraphicsWinGdi
    // The available size with each side clamped to 15..100. -1 when returnDesired is null.
    int32_t measure(IntSize available, IntSize* returnDesired) override;
    // Keeps the rectangle for the window to come. -1 when finalRect is null.
    int32_t arrange(const IntRect* finalRect) override;
    // Creates the window at the arranged rectangle. A window that cannot be created leaves
    // *returnWindow null and the module's count of open windows as it was. -1 when
    // returnWindow is null.
    int32_t createPanelWindow(HWND parent, HWND* returnWindow) override;
    // Destroys the window; without one it does nothing.
    int32_t destroyPanelWindow() override;

    // The window's messages, as the class's window procedure hands them over.
    virtual LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The window class; the caller has zeroed `windowClass` and set its size.
    virtual int32_t fillWindowClass(WNDCLASSEXW* windowClass);
    // WS_CHILD | WS_VISIBLE; the extended style is left as it is (0).
    virtual int32_t getWindowStyles(int32_t* style, int32_t* extendedStyle);
    virtual int32_t registerPanelClass();
    virtual int32_t unregisterPanelClass();
    // Painting and the pointer, for the deriving panel; they do nothing here. `point` is in
    // the window's client coordinates, `flags` the message's WPARAM (button and key state).
    virtual int32_t paintWindow(HDC deviceContext);
    virtual int32_t leftButtonDown(int32_t flags, IntPoint point);
    virtual int32_t leftButtonUp(int32_t flags, IntPoint point);
    virtual int32_t pointerMoved(int32_t flags, IntPoint point);
    virtual int32_t timerElapsed();

    // Marks `area` (or the whole window) for repainting; 0 without a window.
    BOOL invalidateRect(const RECT* area = nullptr, bool erase = true);
    // Whether the panel's window holds the pointer capture; false without a window.
    bool getCapture() const;
    void setCapture();
    void releaseCapture();

    HWND getWindowHandle() const { return windowHandle; }
    const IntRect& getLayoutRect() const { return layoutRect; }
    pmi_gui_api::IMpHostWinGdi* getWinGdiHost() const { return winGdiHost; }

    // Panel windows open in this module, over all its panels.
    static int32_t getOpenWindowCount();

private:
    int32_t refCount = 1;
    HWND windowHandle = nullptr;
    pmi_gui_api::IMpHostWinGdi* winGdiHost = nullptr; // plain link, never released
    IntRect layoutRect;
};

// MpGuiWindowsGfxBase for hosts that also offer IPmHostWindowsGfx.
class PmGuiWindowsGfxBase : public MpGuiWindowsGfxBase {
public:
    int32_t addRef() override;
    int32_t release() override;

    // Negotiates as MpGuiWindowsGfxBase, then asks for IPmHostWindowsGfx; a host without it is
    // refused with -1.
    int32_t setHost(pmi::IMpUnknown* host) override;

    pmi_gui_api::IPmHostWindowsGfx* getWindowsGfxHost() const { return windowsGfxHost; }

private:
    int32_t refCount = 1;
    pmi_gui_api::IPmHostWindowsGfx* windowsGfxHost = nullptr; // plain link, never released
};

// A panel the host lays out and composites: this base answers sizing and layout only.
class PmGuiCompositedGfxBase : public MpGuiBase, public pmi_gui_api::IPmGraphicsComposited {
public:
    // IMpUnknown, shared by every part: IPmGraphicsComposited answers with that part, the rest
    // as MpGuiBase_base.
    int32_t queryInterface(const pmi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override;
    int32_t release() override;

    // Negotiates as MpGuiBase_base, then asks for IPmHostComposited; a host without it is
    // refused with -1 (refuseHost).
    int32_t setHost(pmi::IMpUnknown* host) override;

    // IPmGraphicsComposited: measure and arrange as on MpGuiWindowsGfxBase; the other slots
    // return 0 and do nothing.
    int32_t extension3(int64_t) override { return pmi::MP_OK; }
    int32_t measure(IntSize available, IntSize* returnDesired) override;
    int32_t arrange(const IntRect* finalRect) override;
    int32_t extension6() override { return pmi::MP_OK; }
    int32_t extension7() override { return pmi::MP_OK; }
    int32_t extension8(int32_t, IntPoint) override { return pmi::MP_OK; }
    int32_t extension9(int32_t, IntPoint) override { return pmi::MP_OK; }
    int32_t extension10(int32_t, IntPoint) override { return pmi::MP_OK; }

    const IntRect& getLayoutRect() const { return layoutRect; }
    pmi_gui_api::IPmHostComposited* getCompositedHost() const { return compositedHost; }

protected:
    // Operations 3-6 of the host's IPmHostComposited, passed through; the host's result, or -1
    // (false) before a successful setHost.
    int32_t compositedOperation3();
    bool compositedOperation4(); // the int32 the host writes, as a bool
    int32_t compositedOperation5();
    int32_t compositedOperation6(void* argument);

private:
    int32_t refCount = 1;
    pmi_gui_api::IPmHostComposited* compositedHost = nullptr; // plain link, never released
    IntRect layoutRect;
};

} // namespace pmi_gui
