#include "quadrel_panel.h"

#include <algorithm>

#include "mp_float_to_int.h"
#include "mp_sdk_common.h"

using namespace pmi_gui;
using namespace pmi_gui_api;

namespace {

// The gradient colours' reading: the text as a hexadecimal AARRGGBB number, with no opacity
// rule, so six digits give alpha 0 (unlike Color::fromHexString, which the label uses).
Color gradientColour(const pmi::WideString& text)
{
    return Color::fromArgb(parseHex32(text));
}

// The single-precision value of pi/2; with equal radii the rotation does not change an arc.
constexpr float arcRotation = 1.5707964f;

} // namespace

QuadrelGui::QuadrelGui()
{
    // Registered without ids: the order gives the indices 0 to 11.
    initializePin(cornerRadius, &QuadrelGui::redraw);
    initializePin(roundTopLeft, &QuadrelGui::redraw);
    initializePin(roundTopRight, &QuadrelGui::redraw);
    initializePin(roundBottomLeft, &QuadrelGui::redraw);
    initializePin(roundBottomRight, &QuadrelGui::redraw);
    initializePin(topColor, &QuadrelGui::redraw);
    initializePin(bottomColor, &QuadrelGui::redraw);
    initializePin(pressed, &QuadrelGui::ignoreChange);
    initializePin(text, &QuadrelGui::redraw);
    initializePin(textColor, &QuadrelGui::redraw);
    initializePin(fontFamily, &QuadrelGui::redraw);
    initializePin(labelSize, &QuadrelGui::redraw);
}

void QuadrelGui::redraw()
{
    invalidateRect();
}

// UI thread. Allocates nothing of its own: the drawing objects are the host's, and the only
// memory a render touches is the UTF-8 form of the font family and of the label that the
// drawing calls take (kept inside the string objects while short). Everything is made anew on
// every render; nothing is kept between renders.
int32_t QuadrelGui::render(pmi::IMpUnknown* drawingContext)
{
    ContextRef context(drawingContext);

    // The figure is laid out in whole units from (0, 0); the label in the full rectangle.
    const Rect& bounds = getRect();
    const int32_t width = pmi_sdk::truncateToInt32(bounds.right - bounds.left);
    const int32_t height = pmi_sdk::truncateToInt32(bounds.bottom - bounds.top);

    const Color topCol = gradientColour(topColor);
    Color botCol = topCol;
    if (!bottomColor.getValue().empty())
        botCol = gradientColour(bottomColor);

    // At most half of each side; never negative, so a negative cornerRadius gives square
    // corners rather than arcs of negative radius.
    int32_t radius = pmi_sdk::truncateToInt32(cornerRadius);
    radius = std::min(radius, width / 2);
    radius = std::min(radius, height / 2);
    radius = std::max(radius, 0);

    PathRef geometry;
    {
        FactoryRef factory = context.getFactory();
        geometry = factory.createPathGeometry();
    }
    PathSinkRef sink = geometry.openSink();

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float rad = static_cast<float>(radius);
    const auto arcTo = [&](Point end) {
        sink.addArc({end, {rad, rad}, arcRotation, SweepDirectionClockwise, ArcSizeSmall});
    };
    // Clockwise from the top-left corner; the left edge is the closing segment.
    if (roundTopLeft) {
        sink.beginFigure({0.0f, rad}, FigureBeginFilled);
        arcTo({rad, 0.0f});
    } else {
        sink.beginFigure({0.0f, 0.0f}, FigureBeginFilled);
    }
    if (roundTopRight) {
        sink.addLine({w - rad, 0.0f});
        arcTo({w, rad});
    } else {
        sink.addLine({w, 0.0f});
    }
    if (roundBottomRight) {
        sink.addLine({w, h - rad});
        arcTo({w - rad, h});
    } else {
        sink.addLine({w, h});
    }
    if (roundBottomLeft) {
        sink.addLine({rad, h});
        arcTo({0.0f, h - rad});
    } else {
        sink.addLine({0.0f, h});
    }
    sink.endFigure(FigureEndClosed);
    sink.close();

    // Vertical: the x coordinate has no effect.
    const Point point1{1.0f, 0.0f};
    const Point point2{1.0f, h};
    const GradientStop gradientStops[2] = {{0.0f, topCol}, {1.0f, botCol}};
    GradientBrushRef gradientBrush = context.createLinearGradientBrush(gradientStops, point1, point2);
    context.fillGeometry(geometry, gradientBrush);

    // The label grows with the panel's area: 0.00025 * labelSize * W * H.
    const float fontSize = labelSize >= 0.01f ? (labelSize * 0.1f) * (((h * 0.05f) * w) * 0.05f) : 0.01f;
    TextFormatRef textFormat;
    {
        FactoryRef factory = context.getFactory();
        textFormat = factory.createTextFormat(fontSize, fontFamily.getValueUtf8(), FontWeightNormal,
                                              FontStyleNormal, FontStretchNormal);
    }
    textFormat.setParagraphAlignment(ParagraphAlignmentCenter);
    textFormat.setTextAlignment(TextAlignmentCenter);

    SolidBrushRef brush = context.createSolidColorBrush(Color::fromHexString(textColor));
    context.drawText(pmi_sdk::wideToUtf8(text), textFormat, getRect(), brush, DrawTextOptionsNone);
    return pmi::MP_OK;
}

// UI thread. The panel is not repainted: a press changes nothing it draws.
int32_t QuadrelGui::onPointerDown(int32_t flags, Point)
{
    if (flags & pressFlag) {
        setCapture();
        pressed = true;
    }
    return pmi::MP_OK;
}

// UI thread.
int32_t QuadrelGui::onPointerUp(int32_t, Point)
{
    if (!getCapture())
        return pmi::MP_FAIL;
    releaseCapture();
    pressed = false;
    return pmi::MP_OK;
}

namespace {
pmi::RegisterPlugin<QuadrelGui, pmi::IMpUserInterface2> registerQuadrelGui(pmi::MP_KIND_PANEL, MP_TEXT("My Quadrel"));
}
