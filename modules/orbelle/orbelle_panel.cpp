#include "orbelle_panel.h"

#include <algorithm>

#include "mp_float_to_int.h"
#include "mp_sdk_common.h"

using namespace pmi_gui;
using namespace pmi_gui_api;

namespace {

// The label's font size for the `labelSize` factor v and the halo's base size d: below 0.01
// (or NaN) gives d, above 10 gives a size of 10, anything between v * 0.16 * d.
float labelFontSize(float v, float d)
{
    if (!(v >= 0.01f))
        return d;
    if (v > 10.0f)
        return 10.0f;
    return static_cast<float>(v * 0.16 * d);
}

} // namespace

OrbelleGui::OrbelleGui()
{
    // Registered without ids: the order gives the indices 0 to 20.
    initializePin(dragValue, &OrbelleGui::ignoreChange);
    initializePin(fineValue, &OrbelleGui::ignoreChange);
    initializePin(secondColor, &OrbelleGui::redraw);
    initializePin(haloColor, &OrbelleGui::redraw);
    initializePin(circleColor, &OrbelleGui::redraw);
    initializePin(circleScale, &OrbelleGui::ignoreChange);
    initializePin(pressed, &OrbelleGui::redraw);
    initializePin(hover, &OrbelleGui::redraw);
    initializePin(text, &OrbelleGui::redraw);
    initializePin(alternateText, &OrbelleGui::redraw);
    initializePin(useAlternateText, &OrbelleGui::redraw);
    initializePin(textColor, &OrbelleGui::redraw);
    initializePin(fontFamily, &OrbelleGui::redraw);
    initializePin(labelSize, &OrbelleGui::redraw);
    initializePin(hoverEnable, &OrbelleGui::onHoverEnableChanged);
    initializePin(lit, &OrbelleGui::redraw);
    initializePin(active, &OrbelleGui::redraw);
    initializePin(pressY, &OrbelleGui::redraw);
    initializePin(dragBase, &OrbelleGui::redraw);
    initializePin(dragMinimum, &OrbelleGui::redraw);
    initializePin(dragMaximum, &OrbelleGui::redraw);
}

bool OrbelleGui::shown() const
{
    return (hoverEnable && hover) || (pressed && hover) || lit;
}

void OrbelleGui::redraw()
{
    invalidateRect();
}

void OrbelleGui::onHoverEnableChanged()
{
    if (!hoverEnable && active)
        active = false;
    invalidateRect();
}

// UI thread. Allocates nothing of its own: the drawing objects are the host's, and the only
// memory a render touches is the UTF-8 form of the font family and of the label that the
// drawing calls take (kept inside the string objects while short). The text format is made
// anew on every render, shown or not; nothing is kept between renders.
int32_t OrbelleGui::render(pmi::IMpUnknown* drawingContext)
{
    ContextRef context(drawingContext);

    const Rect& r = getRect();
    const float w = r.right - r.left;
    const float h = r.bottom - r.top;
    const Point centre{(r.right + r.left) * 0.5f, (r.bottom + r.top) * 0.5f};
    // The geometry's factors are applied in double precision, each result rounded once.
    const float m = std::min(w, h);
    const float d = static_cast<float>(m * 0.4);
    const bool show = shown();

    if (show) {
        // `secondColor` makes a brush that paints nothing; it is released at once.
        if (!(hoverEnable && hover && pressed && lit))
            context.createSolidColorBrush(Color::fromHexString(secondColor));

        const float haloRadius = static_cast<float>(d * 1.1);
        SolidBrushRef haloBrush = context.createSolidColorBrush(Color::fromHexString(haloColor));
        context.fillEllipse({centre, haloRadius, haloRadius}, haloBrush);
    }
    if (show) {
        // Over the halo; with circleScale 1 it covers the halo exactly.
        const float circleRadius = static_cast<float>(m * static_cast<double>(circleScale) * 0.44);
        SolidBrushRef circleBrush = context.createSolidColorBrush(Color::fromHexString(circleColor));
        context.fillEllipse({centre, circleRadius, circleRadius}, circleBrush);
    }

    TextFormatRef textFormat;
    {
        FactoryRef factory = context.getFactory();
        textFormat = factory.createTextFormat(labelFontSize(labelSize, d), fontFamily.getValueUtf8(),
                                              FontWeightNormal, FontStyleNormal, FontStretchNormal);
    }
    textFormat.setParagraphAlignment(ParagraphAlignmentCenter);
    textFormat.setTextAlignment(TextAlignmentCenter);

    if (show) {
        SolidBrushRef textBrush = context.createSolidColorBrush(Color::fromHexString(textColor));
        const pmi::WideString& label = useAlternateText ? alternateText.getValue() : text.getValue();
        context.drawText(pmi_sdk::wideToUtf8(label), textFormat, r, textBrush, DrawTextOptionsNone);
    }
    return pmi::MP_OK;
}

// UI thread.
int32_t OrbelleGui::onHover(bool isHovered)
{
    hover = isHovered;
    // Leaving the panel lowers `active` even while a press continues.
    active = hoverEnable && hover;
    invalidateRect();
    return pmi::MP_OK;
}

// UI thread. Every pointer-down records the press point: `pressY` for the plain drag, and the
// point the fine drag measures its first step from.
int32_t OrbelleGui::onPointerDown(int32_t flags, Point point)
{
    pressY = point.y;
    lastDragPoint = point;
    if (flags & pressFlag) {
        setCapture();
        pressed = true;
        active = true;
        invalidateRect();
    }
    return pmi::MP_OK;
}

// UI thread.
int32_t OrbelleGui::onPointerMove(int32_t flags, Point point)
{
    if (flags & plainDragFlag) {
        hover = true;
        if (!getCapture())
            return pmi::MP_FAIL;
        // One step per unit of distance above the press point, from where the last drag ended,
        // kept within the bounds; only the bounded value is stored and sent. With the minimum
        // above the maximum the maximum wins.
        float value = static_cast<float>(pmi_sdk::truncateToInt32(pressY - point.y)) + dragBase;
        if (dragMinimum > value)
            value = dragMinimum;
        if (!(dragMaximum >= value))
            value = dragMaximum;
        dragValue = value;
        invalidateRect();
        return pmi::MP_OK;
    }
    if (flags & fineDragFlag) {
        if (!getCapture())
            return pmi::MP_FAIL;
        // Opposite to the plain drag: moving up lowers the value. Kept within 0 to 1.
        const float step = (flags & finerStepFlag) ? 0.001f : 0.005f;
        float value = fineValue - (lastDragPoint.y - point.y) * step;
        if (!(value >= 0.0f))
            value = 0.0f;
        if (value > 1.0f)
            value = 1.0f;
        fineValue = value;
        lastDragPoint = point;
        invalidateRect();
        return pmi::MP_OK;
    }
    return pmi::MP_OK;
}

// UI thread.
int32_t OrbelleGui::onPointerUp(int32_t, Point)
{
    if (!getCapture())
        return pmi::MP_FAIL;
    // The next plain drag continues from here.
    dragBase = dragValue.getValue();
    releaseCapture();
    pressed = false;
    active = false;
    invalidateRect();
    return pmi::MP_OK;
}

namespace {
pmi::RegisterPlugin<OrbelleGui, pmi::IMpUserInterface2> registerOrbelleGui(pmi::MP_KIND_PANEL, MP_TEXT("Orbelle"));
}
