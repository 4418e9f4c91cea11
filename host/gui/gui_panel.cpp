/*
 * Wraps a second-generation panel created from a module library. create requires
 * IMpUserInterface2, hands over the host object before initialize, and then queries each graphics
 * level. The other methods forward to the matching interface. When the panel lacks that interface
 * they return kNotSupported, or nothing.
 */
#include "gui/gui_panel.h"

#include "core/host_error.h"

namespace pmhost {

GuiPanel GuiPanel::create(const ModuleLibrary& library, const std::u16string& identifier, GuiHost& host)
{
    Ref<abi::IMpUnknown> object = library.createOrThrow(identifier, 2);
    GuiPanel panel;
    panel.ui_ = object.query<abi::IMpUserInterface2>(abi::kIMpUserInterface2);
    if (!panel.ui_)
        throw HostError(library.file().string() + ": class \"" + narrow(identifier) +
                        "\" of kind 2 is not a second-generation panel (no IMpUserInterface2)");
    panel.ui2b_ = object.query<abi::IMpUserInterface2B>(abi::kIMpUserInterface2B);
    // Once ui_ and ui2b_ are taken, the created object is reset, so the panel is reached only
    // through the queried interfaces.
    object.reset();

    // The host object first, as the real host does; then the panel may be initialised.
    panel.setHostResult_ = panel.ui_->setHost(host.object());
    // The setHost and initialize results are stored, not checked here, so a panel that refuses its
    // host is still returned.
    panel.initializeResult_ = panel.ui_->initialize();

    // Any of the four graphics interfaces may be null; each method below checks the one it needs.
    panel.graphics_ = panel.ui_.query<abi::IMpGraphics>(abi::kIMpGraphics);
    panel.graphics2_ = panel.ui_.query<abi::IMpGraphics2>(abi::kIMpGraphics2);
    panel.graphics3_ = panel.ui_.query<abi::IMpGraphics3>(abi::kIMpGraphics3);
    panel.graphics4_ = panel.ui_.query<abi::IMpGraphics4>(abi::kIMpGraphics4);
    return panel;
}

// The highest interface found decides the level: a panel with IMpGraphics and IMpGraphics3 but not
// 4 reports 3, even without IMpGraphics2.
int GuiPanel::graphicsLevel() const
{
    if (graphics4_)
        return 4;
    if (graphics3_)
        return 3;
    if (graphics2_)
        return 2;
    return graphics_ ? 1 : 0;
}

int32_t GuiPanel::setPin(int32_t pinId, const std::vector<uint8_t>& bytes, int32_t voice)
{
    // An empty value is passed as size 0 with a null pointer.
    return ui_->setPin(pinId, voice, static_cast<int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
}

int32_t GuiPanel::setPinRaw(int32_t pinId, int32_t size, const void* data, int32_t voice)
{
    return ui_->setPin(pinId, voice, size, data);
}

int32_t GuiPanel::notifyPin(int32_t pinId, int32_t voice)
{
    // Without IMpUserInterface2B the panel cannot be notified, so deliver reports kNotSupported
    // after setPin has already taken the value.
    if (!ui2b_)
        return abi::kNotSupported;
    return ui2b_->notifyPin(pinId, voice);
}

int32_t GuiPanel::deliver(int32_t pinId, const std::vector<uint8_t>& bytes)
{
    const int32_t set = setPin(pinId, bytes);
    // A failed setPin is returned at once, and notifyPin is skipped.
    if (set != abi::kOk)
        return set;
    return notifyPin(pinId);
}

std::optional<abi::Size> GuiPanel::measure(abi::Size available)
{
    if (!graphics_)
        return std::nullopt;
    abi::Size desired{0.0f, 0.0f};
    // A failing measure gives nothing, so a desired size of zero from the panel still counts as a
    // result.
    if (graphics_->measure(available, &desired) != abi::kOk)
        return std::nullopt;
    return desired;
}

int32_t GuiPanel::arrange(abi::Rect rect)
{
    return graphics_ ? graphics_->arrange(&rect) : abi::kNotSupported;
}

std::optional<abi::Rect> GuiPanel::layoutRect()
{
    // Only a panel at graphics level 4 reports a layout rect.
    if (!graphics4_)
        return std::nullopt;
    abi::Rect rect{0.0f, 0.0f, 0.0f, 0.0f};
    if (graphics4_->getLayoutRect(&rect) != abi::kOk)
        return std::nullopt;
    return rect;
}

int32_t GuiPanel::render(abi::IMpUnknown* context)
{
    return graphics_ ? graphics_->render(context) : abi::kNotSupported;
}

int32_t GuiPanel::pointerDown(int32_t flags, abi::Point point)
{
    return graphics_ ? graphics_->onPointerDown(flags, point) : abi::kNotSupported;
}

int32_t GuiPanel::pointerMove(int32_t flags, abi::Point point)
{
    return graphics_ ? graphics_->onPointerMove(flags, point) : abi::kNotSupported;
}

int32_t GuiPanel::pointerUp(int32_t flags, abi::Point point)
{
    return graphics_ ? graphics_->onPointerUp(flags, point) : abi::kNotSupported;
}

int32_t GuiPanel::hover(bool isHovered)
{
    // Both hovering and leaving are one call with a flag, and only at graphics level 4.
    return graphics4_ ? graphics4_->onHover(isHovered) : abi::kNotSupported;
}

} // namespace pmhost
