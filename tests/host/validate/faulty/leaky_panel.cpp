// Planted fault: render takes one reference too many on its brush and never gives it back.

#include "Drawing.h"
#include "mp_sdk_common.h"
#include "mp_sdk_gui.h"

using namespace pmi_gui;
using namespace pmi_gui_api;

class LeakyPanel : public MpGuiGfxBase {
public:
    LeakyPanel() { initializePin(lit, &LeakyPanel::redraw); }

    int32_t render(pmi::IMpUnknown* drawingContext) override
    {
        ContextRef context(drawingContext);
        SolidBrushRef brush = context.createSolidColorBrush(Color::fromHexString(lit ? MP_TEXT("FFC040") : MP_TEXT("404040")));
        if (brush)
            brush.get()->addRef(); // the leak
        const Rect& r = getRect();
        context.fillEllipse({{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 10.0f, 10.0f}, brush);
        return 0;
    }

private:
    void redraw() { invalidateRect(); }

    MpGuiBoolPin lit;
};

namespace {
pmi::RegisterPlugin<LeakyPanel, pmi::IMpUserInterface2> registration(pmi::MP_KIND_PANEL, MP_TEXT("Leaky Panel"));
}
