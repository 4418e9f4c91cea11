/*
 * Creates and drives first-generation panels on a window-based base. create asks the factory for
 * the object with the host already attached, keeps IMpUserInterface and one of the two graphics
 * interfaces, and initialises it. Pin delivery and layout then call through those references.
 * isFirstGeneration classifies a class by making an object without a host.
 */
#include "gui/window_based_panel.h"

#include "core/host_error.h"
#include "core/text.h"

namespace pmhost {

bool WindowBasedPanel::isFirstGeneration(const ModuleLibrary& library, const std::u16string& identifier)
{
    // This object has no host attached; it is only asked which interfaces it answers.
    CreateResult r = library.create(identifier, 2);
    if (r.code != abi::kOk || !r.object)
        return false;
    // A class answering both interfaces, or neither, yields false.
    return !r.object.query<abi::IMpUserInterface2>(abi::kIMpUserInterface2) &&
           r.object.query<abi::IMpUserInterface>(abi::kIMpUserInterface);
}

std::unique_ptr<WindowBasedPanel> WindowBasedPanel::create(const ModuleLibrary& library,
                                                           const std::u16string& identifier, GuiHost& host)
{
    const std::string what = library.file().string() + ": class \"" + narrow(identifier) + "\" of kind 2";
    CreateResult r = library.createAndAttach(identifier, 2, host.object());
    // Result -2 gets its own message because it covers both an unregistered class and a refused
    // host; any other nonzero result or a null object is reported with its code.
    if (r.code == abi::kNotSupported)
        throw HostError(what + " is not registered, or refused the host (result -2)");
    if (r.code != abi::kOk || !r.object)
        throw HostError(what + " failed to create with the host attached (result " + std::to_string(r.code) + ")");
    std::unique_ptr<WindowBasedPanel> panel(new WindowBasedPanel);
    panel->ui_ = r.object.query<abi::IMpUserInterface>(abi::kIMpUserInterface);
    panel->winGdi_ = r.object.query<abi::IMpGraphicsWinGdi>(abi::kIMpGraphicsWinGdi);
    // IMpGraphicsWinGdi wins: the composited interface is asked for only when it is missing, so
    // never both are set, which measure and arrange rely on.
    if (!panel->winGdi_)
        panel->composited_ = r.object.query<abi::IPmGraphicsComposited>(abi::kIPmGraphicsComposited);
    // The creation reference is dropped; the queried references keep the object.
    r.object.reset();
    if (!panel->ui_)
        throw HostError(what + " is not a panel (no IMpUserInterface)");
    if (!panel->winGdi_ && !panel->composited_)
        throw HostError(what + " is a first-generation panel on no window-based base (neither "
                               "IMpGraphicsWinGdi nor IPmGraphicsComposited): this host cannot show it");
    // Runs only after both checks passed; a failing result is kept rather than thrown.
    panel->initializeResult_ = panel->ui_->initialize();
    return panel;
}

int32_t WindowBasedPanel::setPinRaw(int32_t pinId, int32_t size, const void* data, int32_t voice)
{
    return ui_->setPin(pinId, voice, size, data);
}

int32_t WindowBasedPanel::notifyPin(int32_t pinId, int32_t voice)
{
    return ui_->notifyPin(pinId, voice);
}

int32_t WindowBasedPanel::deliver(int32_t pinId, const std::vector<uint8_t>& bytes)
{
    // An empty value goes as size 0 with a null pointer; both calls use voice 0.
    const int32_t set = setPinRaw(pinId, static_cast<int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
    if (set != abi::kOk)
        return set;
    return notifyPin(pinId);
}

std::optional<abi::IntSize> WindowBasedPanel::measure(abi::IntSize available)
{
    abi::IntSize desired{0, 0};
    // Relies on create having set one of the two; desired is returned only on success.
    const int32_t result =
        winGdi_ ? winGdi_->measure(available, &desired) : composited_->measure(available, &desired);
    if (result != abi::kOk)
        return std::nullopt;
    return desired;
}

int32_t WindowBasedPanel::arrange(abi::IntRect rect)
{
    // The panel gets a pointer to this local copy, so any change it makes stays here.
    return winGdi_ ? winGdi_->arrange(&rect) : composited_->arrange(&rect);
}

} // namespace pmhost
