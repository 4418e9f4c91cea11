// Knob: a panel that turns one value. A ring of 270 degrees shows where the value stands between
// its minimum and maximum, lit from the minimum up to a pointer; a readout below shows the value
// in the pin's unit ("+6.0 dB"). What it teaches:
// - the knob's gestures as players expect them: a drag up turns it up and down turns it down
//   (the whole range in 200 pixels, wherever the press lands, so the knob never jumps to the
//   pointer), Shift turns it ten times more finely, and a double-click sets it back to its
//   default (`resetValue`, which Knob.xml gives the same default as `value`);
// - a double-click the panel tells for itself: the host passes presses, not clicks, so two
//   presses close in time and place, with no turn between, are one;
// - drawing a curved shape from filled figures: a ring segment is two arcs joined by lines.
//
// Threads: the host creates, drives and releases the panel on its user-interface thread.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "Drawing.h"
#include "mp_sdk_gui.h"

using namespace pmi_gui;
using namespace pmi_gui_api;

class KnobPanel : public MpGuiGfxBase {
public:
    // The pointer flags the host passes (docs/writing-a-module.md).
    static constexpr int32_t pressFlag = 0x10;
    static constexpr int32_t plainDragFlag = 0x10000;
    static constexpr int32_t fineDragFlag = 0x40000;
    static constexpr float pixelsForRange = 200.0f; // a plain drag this far turns end to end
    static constexpr float fineFactor = 0.1f;       // Shift: ten times finer
    // Two presses at most this far apart in time and place make a double-click.
    static constexpr std::chrono::milliseconds doubleClickTime{400};
    static constexpr float doubleClickDistance = 4.0f;
    // The ring runs from 135 degrees left of straight up (the minimum) to 135 right.
    static constexpr float sweepDegrees = 270.0f;

    KnobPanel()
    {
        // Index order, as in Knob.xml; a change that alters the picture repaints.
        initializePin(value, &KnobPanel::redraw);
        initializePin(minimum, &KnobPanel::redraw);
        initializePin(maximum, &KnobPanel::redraw);
        initializePin(resetValue);
        initializePin(unit, &KnobPanel::redraw);
        initializePin(label, &KnobPanel::redraw);
    }

    // `drawingContext` is the host's, valid during this call only; every drawing object made
    // here is released before returning.
    int32_t render(pmi::IMpUnknown* drawingContext) override
    {
        ContextRef context(drawingContext);
        const Rect r = getRect();
        const Dial d = dial();
        drawn = shown();
        fillRect(context, r, Color::fromArgb(0xFF202428)); // background
        const float start = -sweepDegrees / 2, at = start + position() * sweepDegrees;
        fillRing(context, d, d.radius * 0.80f, d.radius, start, start + sweepDegrees, Color::fromArgb(0xFF404850));
        fillRing(context, d, d.radius * 0.80f, d.radius, start, at, Color::fromArgb(0xFF40A0E0)); // lit to the value
        context.fillEllipse({{d.x, d.y}, d.radius * 0.68f, d.radius * 0.68f}, // the knob's cap
                            context.createSolidColorBrush(Color::fromArgb(0xFF50565E)));
        fillRing(context, d, d.radius * 0.15f, d.radius * 0.66f, at - 4.0f, at + 4.0f, Color::fromArgb(0xFFF0F0F0));

        const float textHeight = d.textHeight;
        drawLabel(context, drawn.label, {r.left, r.top, r.right, r.top + textHeight * 1.4f}, textHeight);
        drawLabel(context, drawn.readout, {r.left, r.bottom - textHeight * 1.4f, r.right, r.bottom}, textHeight);
        return pmi::MP_OK;
    }

    int32_t onPointerDown(int32_t flags, Point point) override
    {
        if (!(flags & pressFlag))
            return pmi::MP_OK;
        setCapture();
        const auto now = std::chrono::steady_clock::now();
        const bool doubleClick = hadClick && now - lastPress <= doubleClickTime &&
                                 std::hypot(point.x - lastPoint.x, point.y - lastPoint.y) <= doubleClickDistance;
        if (doubleClick)
            setValue(resetValue.getValue());
        hadClick = !doubleClick; // a third press starts a new pair
        lastPress = now;
        lastPoint = point;
        return pmi::MP_OK;
    }

    // Each move adds the distance since the last, so switching between a plain and a fine drag
    // in mid-gesture never makes the value jump.
    int32_t onPointerMove(int32_t flags, Point point) override
    {
        if (!getCapture() || !(flags & (plainDragFlag | fineDragFlag)) || point.y == lastPoint.y)
            return pmi::MP_OK;
        const float scale = (flags & fineDragFlag) ? fineFactor : 1.0f;
        setValue(value.getValue() + (lastPoint.y - point.y) / pixelsForRange * range() * scale);
        lastPoint = point;
        hadClick = false; // a turn is not a click
        return pmi::MP_OK;
    }

    int32_t onPointerUp(int32_t, Point) override
    {
        if (!getCapture())
            return pmi::MP_FAIL;
        releaseCapture();
        return pmi::MP_OK;
    }

private:
    // Where the knob sits: a circle between the label and the readout, as large as fits.
    struct Dial {
        float x, y, radius, textHeight;
    };
    Dial dial() const
    {
        const Rect r = getRect();
        const float w = r.right - r.left, h = r.bottom - r.top;
        const float textHeight = std::clamp(std::min(h * 0.1f, w * 0.16f), 6.0f, 20.0f);
        const float top = r.top + textHeight * 1.4f, bottom = r.bottom - textHeight * 1.4f;
        const float radius = std::max(1.0f, std::min(w, bottom - top) * 0.5f - 2.0f);
        return {r.left + w * 0.5f, (top + bottom) * 0.5f, radius, textHeight};
    }

    // What the panel shows: where the value stands, the readout and the label.
    struct Shown {
        float position = -1.0f;
        std::string readout;
        std::string label;
        bool operator==(const Shown&) const = default;
    };

    Shown shown() const
    {
        char readout[64];
        std::snprintf(readout, sizeof readout, value.getValue() > 0.0f ? "+%.1f %s" : "%.1f %s",
                      static_cast<double>(value.getValue()), unit.getValueUtf8().c_str());
        return {position(), readout, label.getValueUtf8()};
    }

    // A pin changed: repaint only when the picture changes (a new minimum may leave the value
    // where it stood, say).
    void redraw()
    {
        if (!(shown() == drawn))
            invalidateRect();
    }

    float low() const { return std::min(minimum.getValue(), maximum.getValue()); }
    float range() const { return std::fabs(maximum.getValue() - minimum.getValue()); }

    // Where the value lies in the range, 0 (fully left) to 1 (fully right).
    float position() const
    {
        if (!(range() > 0.0f))
            return 0.0f;
        return std::clamp((value.getValue() - low()) / range(), 0.0f, 1.0f);
    }

    // Stores the value within the range and sends it (assignment sends only a change).
    void setValue(float v)
    {
        value = std::clamp(v, low(), low() + range());
        redraw();
    }

    // A point `radius` from the dial's centre at `degrees` clockwise from straight up.
    static Point onCircle(const Dial& d, float radius, float degrees)
    {
        const float a = degrees * 3.14159265f / 180.0f;
        return {d.x + radius * std::sin(a), d.y - radius * std::cos(a)};
    }

    // The part of the ring between radii `inner` and `outer` from angle `from` clockwise to
    // `to`: the outer arc, a line in, the inner arc back, closed.
    static void fillRing(ContextRef& context, const Dial& d, float inner, float outer, float from, float to, Color colour)
    {
        if (!(to - from > 0.01f))
            return;
        const int32_t size = to - from > 180.0f ? ArcSizeLarge : ArcSizeSmall;
        PathRef path = context.getFactory().createPathGeometry();
        PathSinkRef sink = path.openSink();
        sink.beginFigure(onCircle(d, outer, from), FigureBeginFilled);
        sink.addArc({onCircle(d, outer, to), {outer, outer}, 0.0f, SweepDirectionClockwise, size});
        sink.addLine(onCircle(d, inner, to));
        sink.addArc({onCircle(d, inner, from), {inner, inner}, 0.0f, SweepDirectionCounterClockwise, size});
        sink.endFigure(FigureEndClosed);
        sink.close();
        context.fillGeometry(path, context.createSolidColorBrush(colour));
    }

    static void fillRect(ContextRef& context, const Rect& r, Color colour)
    {
        PathRef path = context.getFactory().createPathGeometry();
        PathSinkRef sink = path.openSink();
        sink.beginFigure({r.left, r.top}, FigureBeginFilled);
        sink.addLine({r.right, r.top});
        sink.addLine({r.right, r.bottom});
        sink.addLine({r.left, r.bottom});
        sink.endFigure(FigureEndClosed);
        sink.close();
        context.fillGeometry(path, context.createSolidColorBrush(colour));
    }

    static void drawLabel(ContextRef& context, const std::string& text, Rect where, float size)
    {
        TextFormatRef format = context.getFactory().createTextFormat(size, "sans-serif");
        format.setTextAlignment(TextAlignmentCenter);
        format.setParagraphAlignment(ParagraphAlignmentCenter);
        context.drawText(text, format, where, context.createSolidColorBrush(Color::fromArgb(0xFFE0E0E0)));
    }

    MpGuiFloatPin value;      // pin 0, out: what the knob sets
    MpGuiFloatPin minimum;    // pin 1
    MpGuiFloatPin maximum;    // pin 2
    MpGuiFloatPin resetValue; // pin 3: where a double-click sets it
    StringGuiPin unit;        // pin 4: shown after the number
    StringGuiPin label;       // pin 5: shown above the knob

    Point lastPoint{};        // where the last press or drag step was
    std::chrono::steady_clock::time_point lastPress{};
    bool hadClick = false;    // the last press can be the first of a double-click
    Shown drawn;              // what the last render drew
};

namespace {
pmi::RegisterPlugin<KnobPanel, pmi::IMpUserInterface2> registerKnob(pmi::MP_KIND_PANEL, MP_TEXT("Example Knob"));
}
