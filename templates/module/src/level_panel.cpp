// The panel: a disc whose size follows the level pin, which raises its pressed pin while the
// pointer holds it. Replace render() and the pointer handlers with your own.
//
// Threads: the host creates, drives and releases the panel on its user-interface thread.

#include <algorithm>

#include "Drawing.h"
#include "mp_sdk_gui.h"

using namespace pmi_gui;
using namespace pmi_gui_api;

class LevelPanel : public MpGuiGfxBase {
public:
    // The bit of the pointer flags, set by the host, that marks the event starting a press.
    static constexpr int32_t pressFlag = 0x10;

    LevelPanel()
    {
        // Pins in index order, as in Starter.xml; the callback runs when the host sends a value.
        initializePin(level, &LevelPanel::redraw);        // 0
        initializePin(pressed, &LevelPanel::ignoreChange); // 1
    }

    // `drawingContext` belongs to the host and is valid during this call only: every drawing
    // object is made here and released before returning.
    int32_t render(pmi::IMpUnknown* drawingContext) override
    {
        ContextRef context(drawingContext);
        const Rect& r = getRect();
        const float width = r.right - r.left;
        const float height = r.bottom - r.top;
        const float fill = std::clamp(level.getValue() / 4.0f, 0.0f, 1.0f);
        const float radius = 0.5f * std::min(width, height) * (0.2f + 0.8f * fill);
        SolidBrushRef brush = context.createSolidColorBrush(Color::fromArgb(0xFF40A0E0));
        context.fillEllipse({{r.left + width / 2, r.top + height / 2}, radius, radius}, brush);
        return pmi::MP_OK;
    }

    int32_t onPointerDown(int32_t flags, Point) override
    {
        if (flags & pressFlag) {
            setCapture();
            pressed = true;
        }
        return pmi::MP_OK;
    }

    int32_t onPointerUp(int32_t, Point) override
    {
        if (!getCapture())
            return pmi::MP_FAIL;
        releaseCapture();
        pressed = false;
        return pmi::MP_OK;
    }

private:
    void redraw() { invalidateRect(); }
    void ignoreChange() {}

    MpGuiFloatPin level;
    MpGuiBoolPin pressed;
};

namespace {
pmi::RegisterPlugin<LevelPanel, pmi::IMpUserInterface2> registerPanel(pmi::MP_KIND_PANEL,
                                                                      MP_TEXT("Starter Level"));
} // namespace
