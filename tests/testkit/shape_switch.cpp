// "Shape Switch": a panel whose click steps an int pin through 0, 1, 2, and a processor that
// plays the shape it is given as a constant (0, 1 or 2) and sends back the shape it plays, which
// the panel shows. Ints both ways between the two halves, through the host.

#include "Drawing.h"
#include "mp_sdk_audio.h"
#include "mp_sdk_gui.h"

class ShapeProcessor : public pmi::MpBase2 {
public:
    ShapeProcessor()
    {
        initializePin(shape);
        initializePin(audioOut);
        initializePin(playing);
    }

    void onPinsChanged() override
    {
        level = static_cast<float>(shape.getValue());
        playing.assign(shape.getValue());
        audioOut.setOutputStreaming(true);
        selectRender(&ShapeProcessor::render);
    }

private:
    void render(int32_t frames)
    {
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < frames; ++i)
            out[i] = level;
    }

    pmi::MpControlPin<int32_t, pmi::MP_DIR_IN, pmi::MP_DT_INT32> shape;    // 0
    pmi::AudioOutPin audioOut;                                              // 1
    pmi::MpControlPin<int32_t, pmi::MP_DIR_OUT, pmi::MP_DT_INT32> playing; // 2
    float level = 0.0f;
};

class ShapePanel : public pmi_gui::MpGuiGfxBase {
public:
    ShapePanel()
    {
        initializePin(0, shape);
        initializePin(1, shown, &ShapePanel::redraw);
    }

    int32_t render(pmi::IMpUnknown* drawingContext) override
    {
        pmi_gui::ContextRef context(drawingContext);
        const float shade = 0.2f + 0.3f * static_cast<float>(shown.getValue() % 3);
        pmi_gui::SolidBrushRef brush = context.createSolidColorBrush(pmi_gui::Color(shade, shade, shade));
        const pmi_gui::Rect& r = getRect();
        context.fillEllipse({{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 10.0f, 10.0f}, brush);
        return 0;
    }
    int32_t onPointerDown(int32_t flags, pmi_gui::Point point) override
    {
        shape = (shape.getValue() + 1) % 3;
        return MpGuiGfxBase::onPointerDown(flags, point);
    }

private:
    void redraw() { invalidateRect(); }

    pmi_gui::MpGuiIntPin shape;  // 0
    pmi_gui::MpGuiIntPin shown;  // 1
};

namespace {
pmi::RegisterPlugin<ShapeProcessor, pmi::IMpPlugin2> processor(pmi::MP_KIND_PROCESSOR, MP_TEXT("Shape Switch"));
pmi::RegisterPlugin<ShapePanel, pmi::IMpUserInterface2> panel(pmi::MP_KIND_PANEL, MP_TEXT("Shape Switch"));
}
