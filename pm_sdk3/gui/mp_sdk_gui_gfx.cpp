/*
 * Implements the graphics part of a panel: the host queries for a graphics interface, calls
 * setHost so the panel can reach IMpHostGraphics, then lays it out through measure and arrange and
 * delivers pointer events. arrange stores the layout rectangle and, when it changes, asks the host
 * through that link to repaint. The pointer handlers and hitTest2 all route into hitTest, whose
 * default returns MP_OK. The protected helpers forward repaint and capture requests to the host
 * link and return MP_FAIL when setHost found none.
 */
#include "mp_sdk_gui_gfx.h"

namespace pmi_gui {

using namespace pmi;
using namespace pmi_gui_api;

int32_t MpGuiGfxBase::queryInterface(const MpGuid& iid, void** returnInterface)
{
    *returnInterface = nullptr;
#if MP_GUI_EARLIER
    const bool graphics = iid == IID_IMpGraphics2 || iid == IID_IMpGraphics;
#else
    const bool graphics = iid == IID_IMpGraphics3 || iid == IID_IMpGraphics4 || iid == IID_IMpGraphics2 ||
                          iid == IID_IMpGraphics;
#endif
    if (graphics) {
        *returnInterface = static_cast<MpGraphicsPart*>(this);
        addRef();
        return MP_OK;
    }
    return MpGuiBase2::queryInterface(iid, returnInterface);
}

int32_t MpGuiGfxBase::addRef()
{
    return ++refCount;
}

int32_t MpGuiGfxBase::release()
{
    if (--refCount == 0) {
        // The object destroys itself at the last release, so no member may be touched after this
        // line.
        delete this;
        return 0;
    }
    return refCount;
}

int32_t MpGuiGfxBase::setHost(IMpUnknown* host)
{
    // The result of queryFrom is not checked here; each helper below tests whether the link exists
    // before using it.
    if (host)
        graphicsHost.queryFrom(host, IID_IMpHostGraphics);
    return MpGuiBase2::setHost(host);
}

int32_t MpGuiGfxBase::measure(Size availableSize, Size* returnDesiredSize)
{
    if (!returnDesiredSize)
        return MP_FAIL;
    // Written so that a NaN side gives 1.
    returnDesiredSize->width = availableSize.width >= 1.0f ? availableSize.width : 1.0f;
    returnDesiredSize->height = availableSize.height >= 1.0f ? availableSize.height : 1.0f;
    return MP_OK;
}

int32_t MpGuiGfxBase::arrange(const Rect* finalRect)
{
    if (!finalRect)
        return MP_FAIL;
    // Compared side by side so that an unchanged rectangle, such as a repeated arrange with
    // {0,0,100,50}, causes no repaint.
    if (finalRect->left != layoutRect.left || finalRect->top != layoutRect.top ||
        finalRect->right != layoutRect.right || finalRect->bottom != layoutRect.bottom) {
        layoutRect = *finalRect;
        invalidateRect();
    }
    return MP_OK;
}

int32_t MpGuiGfxBase::render(IMpUnknown*)
{
    return MP_OK;
}

int32_t MpGuiGfxBase::onPointerDown(int32_t, Point point)
{
    return hitTest(point);
}

int32_t MpGuiGfxBase::onPointerMove(int32_t, Point point)
{
    return hitTest(point);
}

int32_t MpGuiGfxBase::onPointerUp(int32_t, Point point)
{
    return hitTest(point);
}

int32_t MpGuiGfxBase::hitTest(Point)
{
    return MP_OK;
}

#if !MP_GUI_EARLIER
int32_t MpGuiGfxBase::hitTest2(int32_t, Point point)
{
    // The flags are dropped, so a panel that overrides only hitTest also answers hitTest2.
    return hitTest(point);
}

int32_t MpGuiGfxBase::onHover(bool)
{
    return MP_OK;
}

int32_t MpGuiGfxBase::getLayoutRect(Rect* returnRect)
{
    if (!returnRect)
        return MP_FAIL;
    *returnRect = layoutRect;
    return MP_OK;
}
#endif

int32_t MpGuiGfxBase::invalidateRect(const Rect* area)
{
    if (!graphicsHost)
        return MP_FAIL;
    return graphicsHost->invalidateRect(area);
}

int32_t MpGuiGfxBase::setCapture()
{
    if (!graphicsHost)
        return MP_FAIL;
    return graphicsHost->setCapture();
}

int32_t MpGuiGfxBase::releaseCapture()
{
    if (!graphicsHost)
        return MP_FAIL;
    return graphicsHost->releaseCapture();
}

bool MpGuiGfxBase::getCapture()
{
    int32_t captured = 0;
    // Without a host link, captured stays 0 and the result is false.
    if (graphicsHost)
        graphicsHost->getCapture(&captured);
    return captured != 0;
}

} // namespace pmi_gui
