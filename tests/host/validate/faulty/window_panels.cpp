// Lamps on the window-based bases, as an author writes them: one with a GDI child window of its
// own, one the host composites; each lights while pressed or while `lit`, and steps `level`
// with every press. The third forgets to give the pointer capture back on button-up (the slip).

#include <windows.h>

#include "mp_sdk_gui.h"
#include "mp_sdk_gui_windows.h"

using namespace pmi_gui;

namespace {

COLORREF lampColour(bool on)
{
    return on ? RGB(255, 192, 64) : RGB(64, 64, 64);
}

// The pins every lamp has, registered in this order (ids 0 to 2).
struct LampPins {
    MpGuiBoolPin pressed;
    MpGuiBoolPin lit;
    MpGuiIntPin level;

    void press()
    {
        pressed = true;
        level = (level + 1) % 4;
    }
};

template <bool givesCaptureBack>
class WindowLamp : public MpGuiWindowsGfxBase {
public:
    WindowLamp()
    {
        initializePin(0, pins.pressed);
        initializePin(1, pins.lit, &WindowLamp::onLit);
        initializePin(2, pins.level);
    }
    void onLit() { invalidateRect(); }

    int32_t paintWindow(HDC deviceContext) override
    {
        RECT client{};
        GetClientRect(getWindowHandle(), &client);
        HBRUSH brush = CreateSolidBrush(lampColour(pins.pressed || pins.lit));
        FillRect(deviceContext, &client, brush);
        DeleteObject(brush);
        return pmi::MP_OK;
    }
    int32_t leftButtonDown(int32_t, IntPoint) override
    {
        pins.press();
        setCapture();
        invalidateRect();
        return pmi::MP_OK;
    }
    int32_t leftButtonUp(int32_t, IntPoint) override
    {
        pins.pressed = false;
        if (givesCaptureBack)
            releaseCapture();
        invalidateRect();
        return pmi::MP_OK;
    }

private:
    LampPins pins;
};

class CompositedLamp : public PmGuiCompositedGfxBase {
public:
    CompositedLamp()
    {
        initializePin(0, pins.pressed);
        initializePin(1, pins.lit, &CompositedLamp::onLit);
        initializePin(2, pins.level);
    }
    void onLit() { compositedOperation6(nullptr); }

    int32_t extension3(int64_t deviceContext) override
    {
        const IntRect& r = getLayoutRect();
        const RECT area{r.left, r.top, r.right, r.bottom};
        HDC dc = reinterpret_cast<HDC>(static_cast<intptr_t>(deviceContext));
        HBRUSH brush = CreateSolidBrush(lampColour(pins.pressed || pins.lit));
        HGDIOBJ old = SelectObject(dc, brush);
        Rectangle(dc, area.left, area.top, area.right, area.bottom);
        SelectObject(dc, old);
        DeleteObject(brush);
        return pmi::MP_OK;
    }
    int32_t extension8(int32_t, IntPoint) override
    {
        pins.press();
        compositedOperation3(); // take the capture
        compositedOperation6(nullptr);
        return pmi::MP_OK;
    }
    int32_t extension10(int32_t, IntPoint) override
    {
        pins.pressed = false;
        if (compositedOperation4())
            compositedOperation5(); // give it back
        compositedOperation6(nullptr);
        return pmi::MP_OK;
    }

private:
    LampPins pins;
};

pmi::RegisterPlugin<WindowLamp<true>, pmi::IMpUserInterface> windowLamp(pmi::MP_KIND_PANEL, MP_TEXT("Lamp Window"));
pmi::RegisterPlugin<CompositedLamp, pmi::IMpUserInterface> compositedLamp(pmi::MP_KIND_PANEL, MP_TEXT("Lamp Composited"));
pmi::RegisterPlugin<WindowLamp<false>, pmi::IMpUserInterface> captureKept(pmi::MP_KIND_PANEL, MP_TEXT("Capture Kept"));

} // namespace
