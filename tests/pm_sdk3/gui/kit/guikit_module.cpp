// Test panels on the GUI framework, built once per revision (GuiKit: current, GuiKitEarlier:
// earlier). Each panel answers the probe of guikit_api.h besides the framework's interfaces.

#include <cstring>
#include <map>
#include <type_traits>

#include "Drawing.h"
#include "test_module_iid.h"
#include "guikit_api.h"
#include "mp_sdk_common.h"
#include "mp_sdk_gui.h"

using namespace pmi;
using namespace pmi_gui;
using namespace pmi_gui_api;

namespace {

using PanelProbe = guikit::PanelProbeT<pmi::IMpUnknown>;

// Built once, on first use, from the same 16 bytes the tests read, so the module and the tests
// compare equal identifiers.
const MpGuid& probeIid()
{
    static const MpGuid iid = pmtest::iidFromBytes(guikit::kProbeIid);
    return iid;
}

// A panel base with the probe added; the probe's identifier is tested first.
template <typename Base>
class Probed : public Base, public PanelProbe {
public:
    // The probe's identifier is checked before the base is asked, so the base never sees it. The
    // pointer handed out is the PanelProbe sub-object, and it is counted through addRef like any
    // other part, so the caller must release it.
    int32_t queryInterface(const MpGuid& iid, void** out) override
    {
        if (iid == probeIid()) {
            *out = static_cast<PanelProbe*>(this);
            addRef();
            return MP_OK;
        }
        return Base::queryInterface(iid, out);
    }
    // Base and PanelProbe each bring their own addRef and release slots. Overriding both here
    // makes the probe's slots forward to the base's count, so references taken through the probe
    // and through the panel land on one count.
    int32_t addRef() override { return Base::addRef(); }
    int32_t release() override { return Base::release(); }

    // MP_GUI_EARLIER is fixed when the module is compiled, so the build made on the earlier
    // framework answers kEarlier and the other build answers kCurrent.
    int32_t revision() override { return MP_GUI_EARLIER ? guikit::kEarlier : guikit::kCurrent; }
    // The map's operator[] inserts a zero for an id not yet seen. A pin whose callback never ran,
    // or an id with no pin at all, therefore reads as 0 rather than failing. lastVoice reads
    // voices_ the same way.
    int32_t callbackCount(int32_t pinId) override { return counts_[pinId]; }
    int32_t lastVoice(int32_t pinId) override { return voices_[pinId]; }
    // MP_FAIL here is the -1 that the header gives for an id without a pin.
    int32_t datatype(int32_t pinId) override
    {
        MpGuiPinBase* pin = this->getPin(pinId);
        return pin ? pin->getDatatype() : MP_FAIL;
    }
    // The three pin types are tried in turn. Any other type, or no pin, leaves size at MP_FAIL and
    // reads nothing. Bytes are copied only when the size is positive and fits in capacity, but the
    // size is returned either way, so a call with capacity 0 still reports how large a buffer is
    // needed.
    int32_t readRaw(int32_t pinId, void* buffer, int32_t capacity) override
    {
        int32_t size = MP_FAIL;
        const void* data = nullptr;
        MpGuiPinBase* pin = this->getPin(pinId);
        if (auto* f = dynamic_cast<MpGuiPin<float>*>(pin)) {
            size = f->getRawSize();
            data = f->getRawData();
        } else if (auto* b = dynamic_cast<MpGuiPin<bool>*>(pin)) {
            size = b->getRawSize();
            data = b->getRawData();
        } else if (auto* t = dynamic_cast<MpGuiPin<WideString>*>(pin)) {
            size = t->getRawSize();
            data = t->getRawData();
        }
        if (size > 0 && size <= capacity)
            std::memcpy(buffer, data, static_cast<size_t>(size));
        return size;
    }
    // The pin's std::string conversion gives its UTF-8 form. As in readRaw, a buffer that is too
    // small receives nothing while the byte count still comes back. No terminator is written, so
    // the caller must go by the count.
    int32_t readUtf8(int32_t pinId, char* buffer, int32_t capacity) override
    {
        auto* pin = dynamic_cast<StringGuiPin*>(this->getPin(pinId));
        if (!pin)
            return MP_FAIL;
        const std::string bytes = *pin;
        if (static_cast<int32_t>(bytes.size()) <= capacity)
            std::memcpy(buffer, bytes.data(), bytes.size());
        return static_cast<int32_t>(bytes.size());
    }
    // The dynamic_cast succeeds only for a pin of exactly this type, so a bool or text pin's id
    // gives MP_FAIL. The other assign methods check their types the same way. The value is set
    // through the pin object, which is the panel-side path.
    int32_t assignFloat(int32_t pinId, float value) override
    {
        auto* pin = dynamic_cast<MpGuiPin<float>*>(this->getPin(pinId));
        if (!pin)
            return MP_FAIL;
        *pin = value;
        return MP_OK;
    }
    int32_t assignBool(int32_t pinId, bool value) override
    {
        auto* pin = dynamic_cast<MpGuiPin<bool>*>(this->getPin(pinId));
        if (!pin)
            return MP_FAIL;
        *pin = value;
        return MP_OK;
    }
    // count is a number of UTF-16 units, not bytes. The pointer is reinterpreted as WideChar
    // without conversion, and the text need not end in a terminator.
    int32_t assignText(int32_t pinId, const char16_t* units, int32_t count) override
    {
        auto* pin = dynamic_cast<StringGuiPin*>(this->getPin(pinId));
        if (!pin)
            return MP_FAIL;
        *pin = WideString(reinterpret_cast<const WideChar*>(units), static_cast<size_t>(count));
        return MP_OK;
    }
    // size is in bytes. The bytes pass through the pin's std::string assignment, which is the
    // counterpart of the conversion readUtf8 uses.
    int32_t assignUtf8(int32_t pinId, const char* bytes, int32_t size) override
    {
        auto* pin = dynamic_cast<StringGuiPin*>(this->getPin(pinId));
        if (!pin)
            return MP_FAIL;
        *pin = std::string(bytes, static_cast<size_t>(size));
        return MP_OK;
    }
    // lost_ is never passed to initializePin, so this assigns a pin that no registry holds.
    int32_t assignUnregistered(float value) override
    {
        lost_ = value;
        return MP_OK;
    }
    // The call is qualified so that it reaches the registry's own function rather than this
    // override, which would call itself.
    int32_t setPinNotify(int32_t pinId, int32_t voice, int32_t size, const void* data) override
    {
        return GuiPinOwner::setPinNotify(pinId, voice, size, data);
    }
    // if constexpr keeps the drawing base's calls out of panels whose base lacks them, such as
    // FirstGenPanel; those answer MP_NOSUPPORT, the header's -2. A null area takes the no-argument
    // form. Otherwise the four floats fill Rect in the order given.
    int32_t invalidate(const float* area) override
    {
        if constexpr (std::is_base_of_v<MpGuiGfxBase, Base>) {
            if (!area)
                return this->invalidateRect();
            const Rect r{area[0], area[1], area[2], area[3]};
            return this->invalidateRect(&r);
        }
        return MP_NOSUPPORT;
    }
    int32_t setCapture() override
    {
        if constexpr (std::is_base_of_v<MpGuiGfxBase, Base>)
            return this->MpGuiGfxBase::setCapture();
        return MP_NOSUPPORT;
    }
    int32_t releaseCapture() override
    {
        if constexpr (std::is_base_of_v<MpGuiGfxBase, Base>)
            return this->MpGuiGfxBase::releaseCapture();
        return MP_NOSUPPORT;
    }
    // The base's answer is turned into 1 or 0 for the probe's int result.
    int32_t getCapture() override
    {
        if constexpr (std::is_base_of_v<MpGuiGfxBase, Base>)
            return this->MpGuiGfxBase::getCapture() ? 1 : 0;
        return MP_NOSUPPORT;
    }
    void* moduleHandle() override { return moduleInstance(); }
    int32_t refillWrapper(void* drawingContext) override
    {
        // The wrapper is built over the caller's context pointer, which must be a drawing context
        // handed to render.
        ContextRef context(static_cast<IMpUnknown*>(drawingContext));
        SolidBrushRef brush = context.createSolidColorBrush(Color());
        const Color black(0.0f, 0.0f, 0.0f);
        context.get()->createSolidColorBrush(&black, brush.put());
        return MP_OK;
    }

protected:
    // The template makes one function per pin id, so each callback registered in a constructor
    // carries its id with no lookup. Because counts_ and voices_ are maps, any int32_t id works,
    // including kNegative's -5.
    template <int Id>
    void onPin()
    {
        ++counts_[Id];
    }
    // Used for callbacks that are handed the voice. It counts the call and keeps the last voice
    // seen for this id, so one earlier voice is overwritten by the next.
    template <int Id>
    void onIndexed(int32_t voice)
    {
        ++counts_[Id];
        voices_[Id] = voice;
    }

private:
    // Keyed by pin id. Entries appear only when a callback runs or when callbackCount or lastVoice
    // reads an id.
    std::map<int32_t, int32_t> counts_;
    std::map<int32_t, int32_t> voices_;
    MpGuiFloatPin lost_; // never registered
};

// Pins of every kind and every way of registering them; overrides nothing of the base.
class PinsPanel : public Probed<MpGuiGfxBase> {
public:
    // Pins registered without an id are numbered by registration order, so these lines must stay
    // in the order PinsPanelPin expects. That enum puts the pin registered after id 10 at 11.
    // quiet gets no callback, so its count stays 0.
    PinsPanel()
    {
        initializePin(level, &PinsPanel::onPin<guikit::kLevel>);
        initializePin(flag, &PinsPanel::onPin<guikit::kFlag>);
        initializePin(label, &PinsPanel::onPin<guikit::kLabel>);
        initializePin(quiet);
        initializePin(guikit::kIndexed, indexed, &PinsPanel::onIndexed<guikit::kIndexed>);
        initializePin(after, &PinsPanel::onPin<guikit::kAfter>);
        initializePin(guikit::kNegative, negative, &PinsPanel::onPin<guikit::kNegative>);
    }

private:
    MpGuiFloatPin level;
    MpGuiBoolPin flag;
    StringGuiPin label;
    MpGuiFloatPin quiet;
    StringGuiPin indexed;
    MpGuiFloatPin after;
    MpGuiBoolPin negative;
};

// Two pins registered under one id.
class DuplicatePinPanel : public Probed<MpGuiGfxBase> {
public:
    // A float pin and a bool pin are both registered under id 0, neither with a callback.
    DuplicatePinPanel()
    {
        initializePin(0, first);
        initializePin(0, second);
    }

private:
    MpGuiFloatPin first;
    MpGuiBoolPin second;
};

// A first-generation panel, its ids given.
class FirstGenPanel : public Probed<MpGuiBase_base> {
public:
    // This panel is built on MpGuiBase_base, not MpGuiGfxBase, so the probe's invalidate and
    // capture helpers answer MP_NOSUPPORT here. level has no callback, and indexed's callback
    // receives the voice.
    FirstGenPanel()
    {
        initializePin(guikit::kFirstLevel, level);
        initializePin(guikit::kFirstFlag, flag, &FirstGenPanel::onPin<guikit::kFirstFlag>);
        initializePin(guikit::kFirstIndexed, indexed, &FirstGenPanel::onIndexed<guikit::kFirstIndexed>);
    }

private:
    MpGuiFloatPin level;
    MpGuiBoolPin flag;
    StringGuiPin indexed;
};

// Draws with every drawing wrapper: an optional figure of lines and arcs filled with a
// two-stop gradient, an optional disc, and a centred label.
class ScenePanel : public Probed<MpGuiGfxBase> {
public:
    // All nine pins are registered without ids, so their ids follow this order, which ScenePin
    // lists as 0 to 8. Reordering these lines would move every id after the change.
    ScenePanel()
    {
        initializePin(discColor);
        initializePin(text);
        initializePin(fontFamily);
        initializePin(fontSize);
        initializePin(showFigure);
        initializePin(topColor);
        initializePin(bottomColor);
        initializePin(cornerRadius);
        initializePin(textColor);
    }

    // The drawing happens in three layers, later ones over earlier ones. The figure comes first,
    // then the disc, then the label. All three are placed from getRect.
    int32_t render(IMpUnknown* drawingContext) override
    {
        ContextRef context(drawingContext);
        const Rect r = getRect();
        const float width = r.right - r.left;
        const float height = r.bottom - r.top;
        const Point centre{(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f};

        // The figure's outline is traced as an example. For a rect 0,0,100,50 with radius 10, the
        // outline starts at (0,10), arcs to (10,0), and runs to (100,0) and (100,40). It then arcs
        // to (90,50) and runs to (0,50). Closing the figure joins it back to (0,10). The top-right
        // and bottom-left corners stay square.
        if (showFigure) {
            // Round top-left and bottom-right corners.
            const float radius = cornerRadius;
            PathRef path = context.getFactory().createPathGeometry();
            PathSinkRef sink = path.openSink();
            sink.beginFigure({r.left, r.top + radius}, FigureBeginFilled);
            sink.addArc({{r.left + radius, r.top}, {radius, radius}, 0.0f, SweepDirectionClockwise, ArcSizeSmall});
            sink.addLine({r.right, r.top});
            sink.addLine({r.right, r.bottom - radius});
            sink.addArc({{r.right - radius, r.bottom}, {radius, radius}, 0.0f, SweepDirectionClockwise, ArcSizeSmall});
            sink.addLine({r.left, r.bottom});
            sink.endFigure(FigureEndClosed);
            sink.close();
            // The two stops sit at the gradient's ends, 0 and 1. Both brush points lie on the
            // rect's left edge at its top and bottom, so the colour changes only vertically.
            const GradientStop stops[2] = {{0.0f, Color::fromHexString(topColor)},
                                           {1.0f, Color::fromHexString(bottomColor)}};
            GradientBrushRef gradient = context.createLinearGradientBrush(stops, {r.left, r.top}, {r.left, r.bottom});
            context.fillGeometry(path, gradient);
        }

        // An empty discColor text skips the disc entirely.
        if (!discColor.getValue().empty()) {
            // The disc's radius is a quarter of the shorter side. For a 100 by 50 rect it is 12.5,
            // centred at (50,25).
            const float radius = (width < height ? width : height) * 0.25f;
            SolidBrushRef brush = context.createSolidColorBrush(Color::fromHexString(discColor));
            context.fillEllipse({centre, radius, radius}, brush);
        }

        // format is declared outside the block so it outlives the factory wrapper, which is
        // released when the block ends.
        TextFormatRef format;
        {
            FactoryRef factory = context.getFactory();
            format = factory.createTextFormat(fontSize, fontFamily);
        }
        format.setParagraphAlignment(ParagraphAlignmentCenter);
        format.setTextAlignment(TextAlignmentCenter);
        SolidBrushRef textBrush = context.createSolidColorBrush(Color::fromHexString(textColor));
        // The label is centred both horizontally and vertically within the whole panel rect.
        context.drawText(text, format, r, textBrush);
        return MP_OK;
    }

private:
    StringGuiPin discColor;
    StringGuiPin text;
    StringGuiPin fontFamily;
    MpGuiFloatPin fontSize;
    MpGuiBoolPin showFigure;
    StringGuiPin topColor;
    StringGuiPin bottomColor;
    MpGuiFloatPin cornerRadius;
    StringGuiPin textColor;
};

// PinsPanel, DuplicatePinPanel and ScenePanel register under IMpUserInterface2. FirstGenPanel
// registers under the first-generation IMpUserInterface.
RegisterPlugin<PinsPanel, IMpUserInterface2> regPins(MP_KIND_PANEL, MP_TEXT("Pins"));
RegisterPlugin<DuplicatePinPanel, IMpUserInterface2> regDuplicate(MP_KIND_PANEL, MP_TEXT("DuplicatePin"));
RegisterPlugin<FirstGenPanel, IMpUserInterface> regFirstGen(MP_KIND_PANEL, MP_TEXT("FirstGen"));
RegisterPlugin<ScenePanel, IMpUserInterface2> regScene(MP_KIND_PANEL, MP_TEXT("Scene"));

} // namespace
