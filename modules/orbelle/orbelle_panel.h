#pragma once
// OrbelleGui: Orbelle's panel, a round indicator that doubles as a control. While shown it
// paints a halo, a disc over it and a centred label; a press raises `pressed` and `active`,
// and vertical drags set `dragValue` (plain drag) and `fineValue` (fine drag).
//
// Threads: the host creates, drives and releases the panel on its user-interface thread.
// Nothing in the panel is shared with other panels.

#include "Drawing.h"
#include "mp_sdk_gui.h"

class OrbelleGui : public pmi_gui::MpGuiGfxBase {
public:
    // Bits of the pointer flags the panel reads; the host defines them.
    static constexpr int32_t pressFlag = 0x10;        // the event that starts a press
    static constexpr int32_t plainDragFlag = 0x10000; // a drag that sets dragValue
    static constexpr int32_t finerStepFlag = 0x20000; // the finer step of the fine drag
    static constexpr int32_t fineDragFlag = 0x40000;  // a drag that sets fineValue

    OrbelleGui();

    // `drawingContext` belongs to the host and is valid during the call only. Every drawing
    // object is created here and released before returning.
    int32_t render(pmi::IMpUnknown* drawingContext) override;
    int32_t onPointerDown(int32_t flags, pmi_gui::Point point) override;
    // -1 when a drag finds the pointer not captured.
    int32_t onPointerMove(int32_t flags, pmi_gui::Point point) override;
    // -1 when the pointer is not captured.
    int32_t onPointerUp(int32_t flags, pmi_gui::Point point) override;
    int32_t onHover(bool isHovered) override;

private:
    // Pin callbacks.
    void redraw();
    void ignoreChange() {}
    void onHoverEnableChanged();

    // Whether the halo, the disc and the label are painted.
    bool shown() const;

    // In index order, 0 to 20.
    pmi_gui::MpGuiFloatPin dragValue;
    pmi_gui::MpGuiFloatPin fineValue;
    pmi_gui::StringGuiPin secondColor;
    pmi_gui::StringGuiPin haloColor;
    pmi_gui::StringGuiPin circleColor;
    pmi_gui::MpGuiFloatPin circleScale;
    pmi_gui::MpGuiBoolPin pressed;
    pmi_gui::MpGuiBoolPin hover;
    pmi_gui::StringGuiPin text;
    pmi_gui::StringGuiPin alternateText;
    pmi_gui::MpGuiBoolPin useAlternateText;
    pmi_gui::StringGuiPin textColor;
    pmi_gui::StringGuiPin fontFamily;
    pmi_gui::MpGuiFloatPin labelSize;
    pmi_gui::MpGuiBoolPin hoverEnable;
    pmi_gui::MpGuiBoolPin lit;
    pmi_gui::MpGuiBoolPin active;
    pmi_gui::MpGuiFloatPin pressY;
    pmi_gui::MpGuiFloatPin dragBase;
    pmi_gui::MpGuiFloatPin dragMinimum;
    pmi_gui::MpGuiFloatPin dragMaximum;

    // Where the fine drag last measured from: the press point, then each fine-drag step's
    // point. Each panel keeps its own.
    pmi_gui::Point lastDragPoint{};
};
