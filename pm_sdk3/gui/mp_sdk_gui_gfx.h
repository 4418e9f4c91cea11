#pragma once
// MpGuiGfxBase: the base of panels the host lays out, paints and passes pointer events to.
// It implements the graphics interfaces in one table (IMpGraphics to IMpGraphics4; the
// earlier revision IMpGraphics and IMpGraphics2 only), counts references, and reaches the
// host's IMpHostGraphics for repaints and pointer capture.
//
// Threads: every operation is called on the host's user-interface thread.

#include "mp_sdk_gui_bases.h"

namespace pmi_gui {

using pmi_gui_api::Point;
using pmi_gui_api::Rect;
using pmi_gui_api::Size;

#if MP_GUI_EARLIER
using MpGraphicsPart = pmi_gui_api::IMpGraphics2;
#else
using MpGraphicsPart = pmi_gui_api::IMpGraphics4;
#endif

class MpGuiGfxBase : public MpGuiBase2, public MpGraphicsPart {
public:
    MpGuiGfxBase() = default;

    // IMpUnknown, shared by every part: the graphics identifiers answer with the graphics part,
    // the others as MpGuiBase2. The caller owns the reference returned.
    int32_t queryInterface(const pmi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override;
    int32_t release() override; // the last release destroys the panel

    // Obtains IMpHostGraphics, then negotiates as MpGuiBase2 and returns that result.
    int32_t setHost(pmi::IMpUnknown* host) override;

    // IMpGraphics
    // Desired size: the available size with each side at least 1 (NaN gives 1).
    int32_t measure(Size availableSize, Size* returnDesiredSize) override;
    // Keeps the rectangle and asks for a repaint of the whole panel when it changed.
    int32_t arrange(const Rect* finalRect) override;
    int32_t render(pmi::IMpUnknown* drawingContext) override;
    // The pointer operations answer what hitTest answers.
    int32_t onPointerDown(int32_t flags, Point point) override;
    int32_t onPointerMove(int32_t flags, Point point) override;
    int32_t onPointerUp(int32_t flags, Point point) override;
    // IMpGraphics2
    int32_t hitTest(Point point) override;
    int32_t extension10(Point, pmi::IMpUnknown*) override { return pmi::MP_FAIL; }
#if !MP_GUI_EARLIER
    // IMpGraphics3
    int32_t hitTest2(int32_t flags, Point point) override;
    int32_t extension12() override { return pmi::MP_FAIL; }
    // IMpGraphics4
    int32_t onHover(bool isHovered) override;
    int32_t getLayoutRect(Rect* returnRect) override;
#endif

    // The rectangle last given to arrange (all zero before).
    const Rect& getRect() const { return layoutRect; }

protected:
    pmi_gui_api::IMpHostGraphics* getGraphicsHost() const { return graphicsHost.get(); }
    // Asks the host to repaint `area`, or the whole panel. Without a graphics link these do
    // nothing and return -1.
    int32_t invalidateRect(const Rect* area = nullptr);
    int32_t setCapture();
    int32_t releaseCapture();
    // Whether this panel holds the pointer capture; false without a graphics link.
    bool getCapture();

private:
    int32_t refCount = 1;
    pmi_sdk::OwningRef<pmi_gui_api::IMpHostGraphics> graphicsHost;
    Rect layoutRect;
};

} // namespace pmi_gui
