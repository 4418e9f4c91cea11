// Test panels on the window-based panel bases, one on each. Each answers the probe of
// winkit_api.h besides the framework's interfaces; the window panels record what reaches
// their handlers.

#include <cstring>
#include <type_traits>
#include <vector>

#include "mp_sdk_common.h"
#include "test_module_iid.h"
#include "mp_sdk_gui_windows.h"
#include "winkit_api.h"

using namespace pmi;
using namespace pmi_gui;
using namespace pmi_gui_api;

namespace {

using WindowProbe = winkit::WindowProbeT<pmi::IMpUnknown>;

// Built once, on first use, from the bytes shared with the tests through winkit_api.h.
const MpGuid& probeIid()
{
    static const MpGuid iid = pmtest::iidFromBytes(winkit::kProbeIid);
    return iid;
}

// Chosen at compile time, this flag separates the panels that own a window from those whose window
// helpers answer MP_NOSUPPORT.
template <typename Base>
constexpr bool hasWindow = std::is_base_of_v<MpGuiWindowsGfxBase, Base>;

// A panel base with the probe added (its identifier is tested first) and one bool pin.
template <typename Base>
class Probed : public Base, public WindowProbe {
public:
    // Every panel, window-based or not, registers the bool pin as id 0. Only WindowPanel's button
    // handlers change it.
    Probed() { this->initializePin(winkit::kPressedPin, pressed); }

    // The probe is answered before the base is asked. The probe sub-object is counted like any
    // other part.
    int32_t queryInterface(const MpGuid& iid, void** out) override
    {
        if (iid == probeIid()) {
            *out = static_cast<WindowProbe*>(this);
            addRef();
            return MP_OK;
        }
        return Base::queryInterface(iid, out);
    }
    // This forwarding joins the probe's counting slots to the base's count, so all parts share one
    // count.
    int32_t addRef() override { return Base::addRef(); }
    int32_t release() override { return Base::release(); }

    // This is a static of MpGuiWindowsGfxBase, so any panel can ask it, including Plain and
    // Composited.
    int32_t openWindowCount() override { return MpGuiWindowsGfxBase::getOpenWindowCount(); }
    void* window() override
    {
        if constexpr (hasWindow<Base>)
            return this->getWindowHandle();
        return nullptr;
    }
    int32_t eventCount() override { return static_cast<int32_t>(events.size()); }
    // An index outside 0 to eventCount()-1 gives MP_FAIL and leaves returnEvent untouched.
    // Otherwise the event is copied out by value.
    int32_t readEvent(int32_t index, winkit::WindowEvent* returnEvent) override
    {
        if (index < 0 || index >= eventCount())
            return MP_FAIL;
        *returnEvent = events[static_cast<size_t>(index)];
        return MP_OK;
    }
    int32_t clearEvents() override
    {
        events.clear();
        return MP_OK;
    }
    // The styles are stored on every panel, but only WindowPanel::getWindowStyles reads them. Once
    // set, stylesGiven stays true for the panel's life.
    int32_t setWindowStyles(int32_t style, int32_t extendedStyle) override
    {
        styles = {style, extendedStyle};
        stylesGiven = true;
        return MP_OK;
    }
    // Any nonzero erase becomes true. The four ints fill RECT as left, top, right, bottom.
    int32_t invalidate(const int32_t* area, int32_t erase) override
    {
        if constexpr (hasWindow<Base>) {
            if (!area)
                return this->invalidateRect(nullptr, erase != 0);
            const RECT r{area[0], area[1], area[2], area[3]};
            return this->invalidateRect(&r, erase != 0);
        }
        return MP_NOSUPPORT;
    }
    // The base's call is made, and MP_OK is returned regardless of it. releaseCapture behaves the
    // same way.
    int32_t setCapture() override
    {
        if constexpr (hasWindow<Base>) {
            MpGuiWindowsGfxBase::setCapture();
            return MP_OK;
        }
        return MP_NOSUPPORT;
    }
    int32_t releaseCapture() override
    {
        if constexpr (hasWindow<Base>) {
            MpGuiWindowsGfxBase::releaseCapture();
            return MP_OK;
        }
        return MP_NOSUPPORT;
    }
    int32_t getCapture() override
    {
        if constexpr (hasWindow<Base>)
            return MpGuiWindowsGfxBase::getCapture() ? 1 : 0;
        return MP_NOSUPPORT;
    }
    // The whole IntRect is copied as laid out, so the four ints come back in its field order.
    // returnRect must have room for an IntRect. Composited panels answer here too, although they
    // have no window.
    int32_t layoutRect(int32_t* returnRect) override
    {
        if constexpr (hasWindow<Base> || std::is_base_of_v<PmGuiCompositedGfxBase, Base>) {
            std::memcpy(returnRect, &this->getLayoutRect(), sizeof(IntRect));
            return MP_OK;
        }
        return MP_NOSUPPORT;
    }
    // Each bit is tested only when the base has that link's getter, and it is set only if the host
    // served that link. A PmWinGdi panel holding both of its links answers 1|2, which is 3.
    int32_t hostLinks() override
    {
        int32_t links = 0;
        if constexpr (hasWindow<Base>) {
            if (this->getWinGdiHost())
                links |= winkit::kWinGdiLink;
        }
        if constexpr (std::is_base_of_v<PmGuiWindowsGfxBase, Base>) {
            if (this->getWindowsGfxHost())
                links |= winkit::kWindowsGfxLink;
        }
        if constexpr (std::is_base_of_v<PmGuiCompositedGfxBase, Base>) {
            if (this->getCompositedHost())
                links |= winkit::kCompositedLink;
        }
        return links;
    }
    // Operations 3 to 6 map to the base's forwarders, and 4's bool becomes 1 or 0. Any other
    // number gives MP_FAIL, and panels on other bases give MP_NOSUPPORT.
    int32_t compositedOperation(int32_t operation, void* argument) override
    {
        if constexpr (std::is_base_of_v<PmGuiCompositedGfxBase, Base>) {
            switch (operation) {
            case 3: return this->compositedOperation3();
            case 4: return this->compositedOperation4() ? 1 : 0;
            case 5: return this->compositedOperation5();
            case 6: return this->compositedOperation6(argument);
            default: return MP_FAIL;
            }
        }
        return MP_NOSUPPORT;
    }
    void* moduleHandle() override { return moduleInstance(); }

protected:
    MpGuiBoolPin pressed;
    // Events are kept in arrival order and grow without limit until clearEvents.
    std::vector<winkit::WindowEvent> events;
    bool stylesGiven = false;
    struct {
        int32_t style;
        int32_t extendedStyle;
    } styles{};
};

// A window panel: records its handlers' calls, raises its pin while the left button is down,
// paints its window black, and takes its window styles from the probe when given.
template <typename Base>
class WindowPanel : public Probed<Base> {
public:
    // Until setWindowStyles is called, the base's own answer is passed through unchanged.
    int32_t getWindowStyles(int32_t* style, int32_t* extendedStyle) override
    {
        if (!this->stylesGiven)
            return Base::getWindowStyles(style, extendedStyle);
        *style = this->styles.style;
        *extendedStyle = this->styles.extendedStyle;
        return MP_OK;
    }
    // The paint event records the context handed in, the window WindowFromDC finds for it, and
    // that context's clip box. The pointer fields stay 0. The whole client area is then filled
    // black, not just the clip box.
    int32_t paintWindow(HDC deviceContext) override
    {
        winkit::WindowEvent e{winkit::kPaint, 0, 0, 0, deviceContext, WindowFromDC(deviceContext), {}};
        RECT clip{};
        GetClipBox(deviceContext, &clip);
        e.clipBox[0] = clip.left;
        e.clipBox[1] = clip.top;
        e.clipBox[2] = clip.right;
        e.clipBox[3] = clip.bottom;
        this->events.push_back(e);
        RECT client{};
        GetClientRect(this->getWindowHandle(), &client);
        FillRect(deviceContext, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return MP_OK;
    }
    // The button-down event is recorded before the pin is raised. leftButtonUp lowers the pin the
    // same way.
    int32_t leftButtonDown(int32_t flags, IntPoint point) override
    {
        record(winkit::kLeftButtonDown, flags, point);
        this->pressed = true;
        return MP_OK;
    }
    int32_t leftButtonUp(int32_t flags, IntPoint point) override
    {
        record(winkit::kLeftButtonUp, flags, point);
        this->pressed = false;
        return MP_OK;
    }
    int32_t pointerMoved(int32_t flags, IntPoint point) override
    {
        record(winkit::kPointerMoved, flags, point);
        return MP_OK;
    }
    // Timer events carry no flags and a default point.
    int32_t timerElapsed() override
    {
        record(winkit::kTimerElapsed, 0, {});
        return MP_OK;
    }

private:
    // The paint-only fields are left null and zero for pointer and timer events.
    void record(int32_t kind, int32_t flags, IntPoint point)
    {
        this->events.push_back({kind, flags, point.x, point.y, nullptr, nullptr, {}});
    }
};

using PlainPanel = Probed<MpGuiBase>;
using WinGdiPanel = WindowPanel<MpGuiWindowsGfxBase>;
using PmWinGdiPanel = WindowPanel<PmGuiWindowsGfxBase>;
using CompositedPanel = Probed<PmGuiCompositedGfxBase>;

// Plain and Composited are plain Probed panels, with no handlers overridden, so they record no
// events. All four panels register as first-generation IMpUserInterface.
RegisterPlugin<PlainPanel, IMpUserInterface> regPlain(MP_KIND_PANEL, MP_TEXT("Plain"));
RegisterPlugin<WinGdiPanel, IMpUserInterface> regWinGdi(MP_KIND_PANEL, MP_TEXT("WinGdi"));
RegisterPlugin<PmWinGdiPanel, IMpUserInterface> regPmWinGdi(MP_KIND_PANEL, MP_TEXT("PmWinGdi"));
RegisterPlugin<CompositedPanel, IMpUserInterface> regComposited(MP_KIND_PANEL, MP_TEXT("Composited"));

} // namespace
