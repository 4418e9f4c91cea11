// Panels with a pin described int that a click steps through 0, 1, 2: one with an int pin, one
// with a float pin (the slip: it sends the float's bits, 1.0 read as 1065353216).

#include "Drawing.h"
#include "mp_sdk_common.h"
#include "mp_sdk_gui.h"

using namespace pmi_gui;
using namespace pmi_gui_api;

template <typename Pin, typename Value>
class ShapePicker : public MpGuiGfxBase {
public:
    // Pin 0 is the panel's only pin, and each change to it calls redraw so that the new shade is
    // drawn.
    ShapePicker() { initializePin(0, shape, &ShapePicker::redraw); }

    int32_t render(pmi::IMpUnknown* drawingContext) override
    {
        ContextRef context(drawingContext);
        const float shades[3] = {0.2f, 0.5f, 0.8f};
        // The cast truncates and % keeps the sign, so 4 gives index 1 while -1 gives -1; the brush
        // line below clamps negatives to the first shade.
        const int index = static_cast<int>(shape.getValue()) % 3;
        SolidBrushRef brush = context.createSolidColorBrush(Color(shades[index < 0 ? 0 : index], 0.3f, 0.3f));
        const Rect& r = getRect();
        context.fillEllipse({{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 10.0f, 10.0f}, brush);
        return 0;
    }
    int32_t onPointerDown(int32_t flags, Point point) override
    {
        // Each click steps the value round 0, 1, 2: from 2, (2 + 1) % 3 gives 0.
        shape = static_cast<Value>((static_cast<int>(shape.getValue()) + 1) % 3);
        return MpGuiGfxBase::onPointerDown(flags, point);
    }

private:
    void redraw() { invalidateRect(); }

    Pin shape;
};

namespace {
// Both registrations use one template and differ only in the pin class and the value type the
// click writes.
pmi::RegisterPlugin<ShapePicker<MpGuiIntPin, int32_t>, pmi::IMpUserInterface2> intPicker(pmi::MP_KIND_PANEL,
                                                                                          MP_TEXT("Shape Picker"));
pmi::RegisterPlugin<ShapePicker<MpGuiFloatPin, float>, pmi::IMpUserInterface2> floatPicker(pmi::MP_KIND_PANEL,
                                                                                            MP_TEXT("Float On Int"));
}
