// Fader: a panel that sets one value by dragging. A vertical track shows the value between
// its minimum and maximum, a readout shows it in the pin's unit ("-6.0 dB"), a plain drag
// moves it across the whole range in the panel's height, and a drag with Shift held moves it
// ten times more finely; ticks mark round values beside the track. What it teaches:
// - a panel that writes a value pin (`value` is "out" in Fader.xml): assigning it sends it to
//   the host, which passes it to whatever the patch connects;
// - the pointer: a press captures the pointer, moves while captured carry the host's drag
//   flags (plain, or fine with Shift), the release lets go;
// - drawing: rectangles as path figures, solid brushes, a text format for the readout;
// - a layout computed from the panel's rectangle that holds from 100 x 40 to 400 x 200.
//
// Threads: the host creates, drives and releases the panel on its user-interface thread.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Drawing.h"
#include "mp_sdk_gui.h"

using namespace pmi_gui;
using namespace pmi_gui_api;

class FaderPanel : public MpGuiGfxBase {
public:
    // The pointer flags the host passes (docs/playing-live.md): the event that starts a
    // press, a drag with the first button, the same with Shift held.
    static constexpr int32_t pressFlag = 0x10;
    static constexpr int32_t plainDragFlag = 0x10000;
    static constexpr int32_t fineDragFlag = 0x40000;
    // With Shift a drag moves the value this much more slowly.
    static constexpr float fineFactor = 0.1f;

    FaderPanel()
    {
        // Index order, as in Fader.xml; every pin change repaints.
        initializePin(value, &FaderPanel::redraw);
        initializePin(minimum, &FaderPanel::redraw);
        initializePin(maximum, &FaderPanel::redraw);
        initializePin(unit, &FaderPanel::redraw);
        initializePin(label, &FaderPanel::redraw);
    }

    // `drawingContext` is the host's, valid during this call only; every drawing object made
    // here is released before returning.
    int32_t render(pmi::IMpUnknown* drawingContext) override
    {
        ContextRef context(drawingContext);
        const Rect r = getRect();
        const Layout l = layout();
        const Rect& track = l.track;

        fillRect(context, r, Color::fromArgb(0xFF202428));                   // background
        drawTicks(context, l);                                                // the scale
        fillRect(context, track, Color::fromArgb(0xFF404850));               // the track
        Rect filled = track;                                                  // the value
        filled.top = track.bottom - position() * (track.bottom - track.top);
        fillRect(context, filled, Color::fromArgb(0xFF40A0E0));
        Rect handle{track.left - 4.0f, filled.top - 2.0f, track.right + 4.0f, filled.top + 2.0f};
        fillRect(context, handle, Color::fromArgb(0xFFF0F0F0));

        // The label and the readout: above and below the track, or beside it in a wide panel.
        drawn = shown();
        drawLabel(context, drawn.label, l.labelBox, l.textSize);
        drawLabel(context, drawn.readout, l.readoutBox, l.textSize);
        return pmi::MP_OK;
    }

    int32_t onPointerDown(int32_t flags, Point point) override
    {
        if (flags & pressFlag) {
            setCapture();
            lastPoint = point;
        }
        return pmi::MP_OK;
    }

    // Each move adds the distance since the last one, so switching between a plain and a
    // fine drag in mid-gesture never makes the value jump.
    int32_t onPointerMove(int32_t flags, Point point) override
    {
        if (!getCapture() || !(flags & (plainDragFlag | fineDragFlag)))
            return pmi::MP_OK;
        const Rect track = layout().track;
        const float perPixel = range() / std::max(1.0f, track.bottom - track.top);
        const float scale = (flags & fineDragFlag) ? fineFactor : 1.0f;
        setValue(value.getValue() + (lastPoint.y - point.y) * perPixel * scale);
        lastPoint = point;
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
        std::snprintf(readout, sizeof readout, "%.1f %s", static_cast<double>(value.getValue()),
                      unit.getValueUtf8().c_str());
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

    // Where the value lies in the range, 0 (bottom) to 1 (top).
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

    // Where everything goes. A tall panel stacks the label, the track and the readout; a wide
    // one (twice as wide as tall, or more) sets them side by side, so the track keeps most of
    // the height whatever the shape, and the text is small enough for a readout such as
    // "-21.2 dB" to fit its box.
    struct Layout {
        Rect track, labelBox, readoutBox;
        float textSize;
    };
    Layout layout() const
    {
        const Rect r = getRect();
        const float w = r.right - r.left, h = r.bottom - r.top, cx = r.left + w * 0.5f;
        Layout l;
        if (w >= 2.0f * h) {
            l.textSize = std::clamp(std::min(h * 0.3f, w * 0.06f), 6.0f, 24.0f);
            const float column = w * 0.36f, half = std::min(w * 0.04f, 8.0f);
            l.labelBox = {r.left, r.top, r.left + column, r.bottom};
            l.readoutBox = {r.right - column, r.top, r.right, r.bottom};
            l.track = {cx - half, r.top + 4.0f, cx + half, r.bottom - 4.0f};
        } else {
            l.textSize = std::clamp(std::min(h * 0.08f, w * 0.2f), 6.0f, 24.0f);
            const float textHeight = l.textSize * 1.4f, half = std::min(w * 0.12f, 12.0f);
            l.labelBox = {r.left, r.top, r.right, r.top + textHeight};
            l.readoutBox = {r.left, r.bottom - textHeight, r.right, r.bottom};
            l.track = {cx - half, r.top + textHeight + 4.0f, cx + half, r.bottom - textHeight - 4.0f};
        }
        return l;
    }

    // Scale ticks on both sides of the track at round values: the smallest step of 1, 2, 3,
    // 5 or 6 times a power of ten that leaves at least 12 pixels between ticks.
    void drawTicks(ContextRef& context, const Layout& l) const
    {
        const float length = l.track.bottom - l.track.top;
        if (!(range() > 0.0f) || length < 12.0f)
            return;
        const double most = length / 12.0;
        double step = 0.0;
        for (int power = -3; step == 0.0 && power <= 7; ++power)
            for (double m : {1.0, 2.0, 3.0, 5.0, 6.0})
                if (step == 0.0 && range() / (m * std::pow(10.0, power)) <= most)
                    step = m * std::pow(10.0, power);
        if (step == 0.0)
            return;
        const float mark = std::clamp((l.track.right - l.track.left) * 0.4f, 3.0f, 6.0f);
        const Color colour = Color::fromArgb(0xFF909090);
        // Tick k at k steps: counted, not summed, so no rounding creeps in.
        const double first = std::ceil(low() / step - 1e-6);
        for (double k = first; k * step <= low() + range() + step * 1e-6; ++k) {
            const float v = static_cast<float>(k * step);
            const float y = std::floor(l.track.bottom - (v - low()) / range() * length); // a whole pixel row
            fillRect(context, {l.track.left - 2.0f - mark, y, l.track.left - 2.0f, y + 1.0f}, colour);
            fillRect(context, {l.track.right + 2.0f, y, l.track.right + 2.0f + mark, y + 1.0f}, colour);
        }
    }

    // A filled rectangle: the drawing interfaces fill figures, so a rectangle is a figure of
    // four lines.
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

    MpGuiFloatPin value;   // pin 0, out: what the fader sets
    MpGuiFloatPin minimum; // pin 1
    MpGuiFloatPin maximum; // pin 2
    StringGuiPin unit;     // pin 3: shown after the number
    StringGuiPin label;    // pin 4: shown above the track

    Point lastPoint{};     // where the last pointer event of the drag was
    Shown drawn;           // what the last render drew
};

namespace {
pmi::RegisterPlugin<FaderPanel, pmi::IMpUserInterface2> registerFader(pmi::MP_KIND_PANEL, MP_TEXT("Example Fader"));
}
