#pragma once
// QuadrelGui: a panel filled with a vertical two-colour gradient, each corner square or
// rounded by a common radius, with a centred label over it. A press raises `pressed` for as
// long as the pointer stays captured. Built on the earlier revision of the GUI framework.
//
// Threads: the host creates, drives and releases the panel on its user-interface thread.

#include "Drawing.h"
#include "mp_sdk_gui.h"

class QuadrelGui : public pmi_gui::MpGuiGfxBase {
public:
    // The bit of the pointer flags, defined by the host, that marks the event starting a press.
    static constexpr int32_t pressFlag = 0x10;

    QuadrelGui();

    // `drawingContext` belongs to the host and is valid during the call only. Every drawing
    // object is created here and released before returning.
    int32_t render(pmi::IMpUnknown* drawingContext) override;
    int32_t onPointerDown(int32_t flags, pmi_gui::Point point) override;
    // -1 when the pointer is not captured.
    int32_t onPointerUp(int32_t flags, pmi_gui::Point point) override;

private:
    // Pin callbacks.
    void redraw();
    void ignoreChange() {}

    // In index order, 0 to 11.
    pmi_gui::MpGuiFloatPin cornerRadius;
    pmi_gui::MpGuiBoolPin roundTopLeft;
    pmi_gui::MpGuiBoolPin roundTopRight;
    pmi_gui::MpGuiBoolPin roundBottomLeft;
    pmi_gui::MpGuiBoolPin roundBottomRight;
    pmi_gui::StringGuiPin topColor;
    pmi_gui::StringGuiPin bottomColor;
    pmi_gui::MpGuiBoolPin pressed;
    pmi_gui::StringGuiPin text;
    pmi_gui::StringGuiPin textColor;
    pmi_gui::StringGuiPin fontFamily;
    pmi_gui::MpGuiFloatPin labelSize;
};
