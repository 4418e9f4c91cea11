// docs/writing-a-module.md, "Pointer flags and capture" and "Drawing shapes": a switch that
// turns over when a press is let go inside it, drawn as a frame, a rounded key and a label.

#include "Drawing.h"
#include "mp_sdk_gui.h"

using namespace pmi_gui;
using namespace pmi_gui_api;

// The bits of the pointer flags that the host sets.
enum PointerFlags : int32_t {
    kPressStart = 0x10,   // the event that starts a press
    kPlainDrag = 0x10000, // the first button is held
    kFinerStep = 0x20000, // with kFineDrag: Control is held too
    kFineDrag = 0x40000,  // the first button is held with Shift
};

// A rectangle: a closed figure of four lines.
static PathRef rectanglePath(FactoryRef& factory, const Rect& r)
{
    PathRef path = factory.createPathGeometry();
    PathSinkRef sink = path.openSink();
    sink.beginFigure({r.left, r.top});
    sink.addLine({r.right, r.top});
    sink.addLine({r.right, r.bottom});
    sink.addLine({r.left, r.bottom});
    sink.endFigure(); // closed: the last line goes back to the start
    sink.close();
    return path;
}

// A rounded rectangle: clockwise, each corner a quarter circle of radius `radius`.
static PathRef roundedRectanglePath(FactoryRef& factory, const Rect& r, float radius)
{
    const Size corner{radius, radius};
    PathRef path = factory.createPathGeometry();
    PathSinkRef sink = path.openSink();
    sink.beginFigure({r.left, r.top + radius});
    sink.addArc({{r.left + radius, r.top}, corner, 0.0f, SweepDirectionClockwise, ArcSizeSmall});
    sink.addLine({r.right - radius, r.top});
    sink.addArc({{r.right, r.top + radius}, corner, 0.0f, SweepDirectionClockwise, ArcSizeSmall});
    sink.addLine({r.right, r.bottom - radius});
    sink.addArc({{r.right - radius, r.bottom}, corner, 0.0f, SweepDirectionClockwise, ArcSizeSmall});
    sink.addLine({r.left + radius, r.bottom});
    sink.addArc({{r.left, r.bottom - radius}, corner, 0.0f, SweepDirectionClockwise, ArcSizeSmall});
    sink.endFigure();
    sink.close();
    return path;
}

class SwitchPanel : public MpGuiGfxBase {
public:
    SwitchPanel()
    {
        initializePin(on, &SwitchPanel::redraw); // 0
    }

    int32_t render(pmi::IMpUnknown* drawingContext) override
    {
        ContextRef context(drawingContext);
        FactoryRef factory = context.getFactory();
        const Rect r = getRect();
        const Rect key{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};

        BrushRef frame = context.createSolidColorBrush(Color::fromArgb(0xFF202020));
        context.fillGeometry(rectanglePath(factory, r), frame);
        const uint32_t keyColour = on.getValue() ? 0xFF40A0E0 : 0xFF606060;
        BrushRef keyBrush = context.createSolidColorBrush(Color::fromArgb(keyColour));
        context.fillGeometry(roundedRectanglePath(factory, key, 6.0f), keyBrush);

        TextFormatRef format = factory.createTextFormat(14.0f); // the host's default family
        format.setTextAlignment(TextAlignmentCenter);           // across the rectangle
        format.setParagraphAlignment(ParagraphAlignmentCenter); // and down it
        BrushRef white = context.createSolidColorBrush(Color::fromArgb(0xFFFFFFFF));
        context.drawText(on.getValue() ? "on" : "off", format, key, white);
        return pmi::MP_OK;
    }

    int32_t onPointerDown(int32_t flags, Point point) override
    {
        if (flags & kPressStart)
            setCapture(); // pointer events keep coming here until releaseCapture
        return pmi::MP_OK;
    }

    int32_t onPointerUp(int32_t flags, Point point) override
    {
        if (!getCapture())
            return pmi::MP_FAIL; // not a press of ours
        releaseCapture();
        const Rect r = getRect();
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) {
            on = !on.getValue(); // sends the new value to the host
            invalidateRect();
        }
        return pmi::MP_OK;
    }

private:
    void redraw() { invalidateRect(); }

    MpGuiBoolPin on;
};

namespace {
pmi::RegisterPlugin<SwitchPanel, pmi::IMpUserInterface2> registerSwitch(pmi::MP_KIND_PANEL,
                                                                        MP_TEXT("Doc Switch"));
} // namespace
