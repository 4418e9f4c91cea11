// Test panels for the live host's windows, one of each kind: a drawing panel that paints known
// shapes, a panel on each window-based base that paints its area in one colour (another while
// pressed). Each reports what reached it through the same out pins (PanelDeck.xml): pressed,
// hovered, the flags and place of the last pointer event, and whether it holds the capture; and
// each shows its pressed colour while its `lit` pin (id 6), set from elsewhere, is true.

#include <windows.h>

#include "Drawing.h"
#include "mp_sdk_common.h"
#include "mp_sdk_gui.h"
#include "mp_sdk_gui_windows.h"

using namespace pmi;
using namespace pmi_gui;
using namespace pmi_gui_api;

namespace {

// The colours window-based panels paint: idle and pressed.
constexpr COLORREF kIdle = RGB(0x00, 0x00, 0xC0);
constexpr COLORREF kPressed = RGB(0xFF, 0xFF, 0x00);

// The pins every panel reports through, registered in this order (ids 0 to 5).
struct Report {
    MpGuiBoolPin pressed;
    MpGuiBoolPin hovered;
    MpGuiFloatPin flags;
    MpGuiFloatPin x;
    MpGuiFloatPin y;
    MpGuiBoolPin captured;
    MpGuiBoolPin lit; // registered by the panel, with a callback that repaints it

    bool showsPressed() const { return pressed || lit; }

    // `add` registers a pin under an id (the panel's initializePin).
    template <typename Add>
    void registerWith(Add add)
    {
        int32_t id = 0;
        for (MpGuiPinBase* pin : {static_cast<MpGuiPinBase*>(&pressed), static_cast<MpGuiPinBase*>(&hovered),
                                  static_cast<MpGuiPinBase*>(&flags), static_cast<MpGuiPinBase*>(&x),
                                  static_cast<MpGuiPinBase*>(&y), static_cast<MpGuiPinBase*>(&captured)})
            add(id++, *pin);
    }
    void pointer(int32_t f, float px, float py)
    {
        flags = static_cast<float>(f);
        x = px;
        y = py;
    }
};

// Known shapes on a 120 x 80 panel: a red disc at (30, 30) of radius 20 (yellow while
// pressed), a blue square (70, 10)-(110, 40) of lines, a green half disc over (10, 75)-(50, 75)
// of one arc, and a black-to-white gradient from x = 70 to x = 100 across (60, 50)-(115, 78).
class ShapesPanel : public MpGuiGfxBase {
public:
    ShapesPanel()
    {
        report.registerWith([this](int32_t id, MpGuiPinBase& pin) { this->initializePin(id, pin); });
        initializePin(6, report.lit, &ShapesPanel::onLit);
    }
    void onLit() { invalidateRect(); }

    int32_t render(IMpUnknown* drawingContext) override
    {
        ContextRef context(drawingContext);
        SolidBrushRef disc = context.createSolidColorBrush(Color::fromHexString(report.showsPressed() ? MP_TEXT("FFFF00") : MP_TEXT("FF0000")));
        context.fillEllipse({{30.0f, 30.0f}, 20.0f, 20.0f}, disc);

        FactoryRef factory = context.getFactory();
        {
            PathRef square = factory.createPathGeometry();
            PathSinkRef sink = square.openSink();
            sink.beginFigure({70.0f, 10.0f}, FigureBeginFilled);
            sink.addLine({110.0f, 10.0f});
            sink.addLine({110.0f, 40.0f});
            sink.addLine({70.0f, 40.0f});
            sink.endFigure(FigureEndClosed);
            sink.close();
            SolidBrushRef blue = context.createSolidColorBrush(Color::fromHexString(MP_TEXT("0000FF")));
            context.fillGeometry(square, blue);
        }
        {
            PathRef half = factory.createPathGeometry();
            PathSinkRef sink = half.openSink();
            sink.beginFigure({10.0f, 75.0f}, FigureBeginFilled);
            sink.addArc({{50.0f, 75.0f}, {20.0f, 20.0f}, 0.0f, SweepDirectionClockwise, ArcSizeSmall});
            sink.endFigure(FigureEndClosed);
            sink.close();
            SolidBrushRef green = context.createSolidColorBrush(Color::fromHexString(MP_TEXT("00FF00")));
            context.fillGeometry(half, green);
        }
        {
            PathRef box = factory.createPathGeometry();
            PathSinkRef sink = box.openSink();
            sink.beginFigure({60.0f, 50.0f}, FigureBeginFilled);
            sink.addLine({115.0f, 50.0f});
            sink.addLine({115.0f, 78.0f});
            sink.addLine({60.0f, 78.0f});
            sink.endFigure(FigureEndClosed);
            sink.close();
            const GradientStop stops[2] = {{0.0f, Color::fromHexString(MP_TEXT("000000"))},
                                           {1.0f, Color::fromHexString(MP_TEXT("FFFFFF"))}};
            GradientBrushRef gradient = context.createLinearGradientBrush(stops, {70.0f, 60.0f}, {100.0f, 60.0f});
            context.fillGeometry(box, gradient);
        }
        return MP_OK;
    }

    int32_t onPointerDown(int32_t flags, Point point) override
    {
        report.pointer(flags, point.x, point.y);
        report.pressed = true;
        setCapture();
        report.captured = getCapture();
        invalidateRect();
        return MP_OK;
    }
    int32_t onPointerMove(int32_t flags, Point point) override
    {
        report.pointer(flags, point.x, point.y);
        return MP_OK;
    }
    int32_t onPointerUp(int32_t flags, Point point) override
    {
        report.pointer(flags, point.x, point.y);
        report.pressed = false;
        releaseCapture();
        report.captured = getCapture();
        invalidateRect();
        return MP_OK;
    }
    int32_t onHover(bool isHovered) override
    {
        report.hovered = isHovered;
        return MP_OK;
    }

private:
    Report report;
};

// A panel with a window of its own, on either window base.
template <typename Base>
class WindowPanel : public Base {
public:
    WindowPanel()
    {
        report.registerWith([this](int32_t id, MpGuiPinBase& pin) { this->initializePin(id, pin); });
        this->initializePin(6, report.lit, &WindowPanel::onLit);
    }
    void onLit() { this->invalidateRect(); }

    int32_t paintWindow(HDC deviceContext) override
    {
        RECT client{};
        GetClientRect(this->getWindowHandle(), &client);
        HBRUSH brush = CreateSolidBrush(report.showsPressed() ? kPressed : kIdle);
        FillRect(deviceContext, &client, brush);
        DeleteObject(brush);
        return MP_OK;
    }
    int32_t leftButtonDown(int32_t flags, IntPoint point) override
    {
        report.pointer(flags, static_cast<float>(point.x), static_cast<float>(point.y));
        report.pressed = true;
        this->setCapture();
        report.captured = this->getCapture();
        this->invalidateRect();
        return MP_OK;
    }
    int32_t pointerMoved(int32_t flags, IntPoint point) override
    {
        report.pointer(flags, static_cast<float>(point.x), static_cast<float>(point.y));
        report.hovered = true;
        return MP_OK;
    }
    int32_t leftButtonUp(int32_t flags, IntPoint point) override
    {
        report.pointer(flags, static_cast<float>(point.x), static_cast<float>(point.y));
        report.pressed = false;
        this->releaseCapture();
        report.captured = this->getCapture();
        this->invalidateRect();
        return MP_OK;
    }

private:
    Report report;
};

// A panel the host composites: it paints into the host's device context and takes the pointer
// from the host (the live host's meanings of the extension slots and of the host's operations).
class CompositedPanel : public PmGuiCompositedGfxBase {
public:
    CompositedPanel()
    {
        report.registerWith([this](int32_t id, MpGuiPinBase& pin) { this->initializePin(id, pin); });
        initializePin(6, report.lit, &CompositedPanel::onLit);
    }
    void onLit() { compositedOperation6(nullptr); }

    int32_t extension3(int64_t deviceContext) override
    {
        const IntRect& r = getLayoutRect();
        const RECT area{r.left, r.top, r.right, r.bottom};
        HBRUSH brush = CreateSolidBrush(report.showsPressed() ? kPressed : kIdle);
        FillRect(reinterpret_cast<HDC>(static_cast<intptr_t>(deviceContext)), &area, brush);
        DeleteObject(brush);
        return MP_OK;
    }
    int32_t extension6() override
    {
        report.hovered = true;
        return MP_OK;
    }
    int32_t extension7() override
    {
        report.hovered = false;
        return MP_OK;
    }
    int32_t extension8(int32_t flags, IntPoint point) override
    {
        report.pointer(flags, static_cast<float>(point.x), static_cast<float>(point.y));
        report.pressed = true;
        compositedOperation3();
        report.captured = compositedOperation4();
        compositedOperation6(nullptr);
        return MP_OK;
    }
    int32_t extension9(int32_t flags, IntPoint point) override
    {
        report.pointer(flags, static_cast<float>(point.x), static_cast<float>(point.y));
        return MP_OK;
    }
    int32_t extension10(int32_t flags, IntPoint point) override
    {
        report.pointer(flags, static_cast<float>(point.x), static_cast<float>(point.y));
        report.pressed = false;
        compositedOperation5();
        report.captured = compositedOperation4();
        compositedOperation6(nullptr);
        return MP_OK;
    }

private:
    Report report;
};

RegisterPlugin<ShapesPanel, IMpUserInterface2> regShapes(MP_KIND_PANEL, MP_TEXT("Shapes"));
RegisterPlugin<WindowPanel<MpGuiWindowsGfxBase>, IMpUserInterface> regGdi(MP_KIND_PANEL, MP_TEXT("GdiWindow"));
RegisterPlugin<WindowPanel<PmGuiWindowsGfxBase>, IMpUserInterface> regPmGdi(MP_KIND_PANEL, MP_TEXT("PmGdiWindow"));
RegisterPlugin<CompositedPanel, IMpUserInterface> regComposited(MP_KIND_PANEL, MP_TEXT("Composited"));

} // namespace
