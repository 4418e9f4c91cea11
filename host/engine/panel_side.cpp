/*
 * Hosts the patch's panel instances, one entry per panel indexed by instance number, each holding
 * either a drawing panel or a window-based part. Values flow in from the processors' queue through
 * deliverFromProcessors, and the panel's transmissions, collected by its GuiHost, are sent out
 * again by forwardTransmissions as one copy per connected processor pin. Each entry keeps the last
 * value every pin held, whether it came from the processors, an action or the panel itself. Calls
 * that drive a panel end with forwardTransmissions, so whatever the panel sends in response leaves
 * right away. reopen builds a fresh panel from a new library and replays the held values into it,
 * so its state carries over.
 */
#include "engine/panel_side.h"

#include <algorithm>
#include <cstring>

#include "core/host_error.h"
#include "core/text.h"
#include "engine/window_based_part.h"

#if defined(PMHOST_HAS_CAIRO)
#include "drawing/cairo_context.h"
#endif

namespace pmhost {

// After createPanel, exactly one of panel and windowBased is set, and the other helpers branch on
// windowBased.
struct PanelSide::Entry {
    int32_t instance = 0;
    GuiHost host;
    std::optional<GuiPanel> panel; // a drawing panel, or
    std::unique_ptr<WindowBasedPart> windowBased; // a window-based one with its services
    std::vector<std::vector<PinRef>> targets;  // per panel pin: the processor pins it feeds
    std::vector<std::vector<uint8_t>> values;  // per panel pin: the last value it held
};

PanelSide::PanelSide(const Patch& patch, ValueQueue& toProcessors, ValueQueue& fromProcessors)
    : patch_(patch), toProcessors_(toProcessors), fromProcessors_(fromProcessors)
{
    // One slot per instance so an instance number indexes directly; slots of non-panel instances
    // stay null, and entry() throws for them.
    entries_.resize(patch_.instances.size());
    for (size_t i = 0; i < patch_.instances.size(); ++i) {
        const PatchInstance& inst = patch_.instances[i];
        if (!inst.isPanel())
            continue;
        auto e = std::make_unique<Entry>();
        e->instance = static_cast<int32_t>(i);
        const PatchModule& module = patch_.modules[static_cast<size_t>(inst.module)];
        try {
            // Errors from creating the panel are rethrown with the patch file and instance name in
            // front.
            createPanel(*e, *module.loaded->library, inst.plugin->identifier);
        } catch (const std::exception& ex) {
            throw HostError(patch_.file.string() + ": instance \"" + inst.name + "\": " + ex.what());
        }
        // A drawing panel that refused the host fails the whole construction.
        if (e->panel && e->panel->setHostResult() != abi::kOk)
            throw HostError(patch_.file.string() + ": instance \"" + inst.name + "\": the panel refused the host (result " +
                            std::to_string(e->panel->setHostResult()) + ")");
        e->targets.resize(inst.plugin->pins.size());
        e->values.resize(inst.plugin->pins.size());
        entries_[i] = std::move(e);
    }
    // Only connections that leave a panel pin are recorded, and a panel pin may feed several
    // processor pins.
    for (const PatchConnection& c : patch_.connections) {
        if (patch_.instances[static_cast<size_t>(c.from.instance)].isPanel())
            entries_[static_cast<size_t>(c.from.instance)]->targets[static_cast<size_t>(c.from.pin)].push_back(c.to);
    }
    // The host's first values come from the description; then the panel is laid out.
    for (auto& e : entries_) {
        if (!e)
            continue;
        const PatchInstance& inst = patch_.instances[static_cast<size_t>(e->instance)];
        for (const PinDescription& pin : inst.plugin->pins) {
            // Each pin starts with the description's default, recorded as its held value and
            // delivered before layout. The transmissions the panel makes while being set up are
            // then forwarded.
            e->values[static_cast<size_t>(pin.index)] = rawPinValue(pin.defaultValue);
            deliverTo(*e, pin.index, e->values[static_cast<size_t>(pin.index)]);
        }
        layOut(*e, inst.width, inst.height);
        forwardTransmissions(*e);
    }
}

PanelSide::~PanelSide() = default;

PanelSide::Entry& PanelSide::entry(int32_t instance)
{
    // Throws for an instance number out of range as well as for an instance that is not a panel.
    if (instance < 0 || static_cast<size_t>(instance) >= entries_.size() || !entries_[static_cast<size_t>(instance)])
        throw HostError("instance " + std::to_string(instance) + " is not a panel");
    return *entries_[static_cast<size_t>(instance)];
}

void PanelSide::createPanel(Entry& e, const ModuleLibrary& library, const std::string& identifier)
{
    // The window-based form is tried first; when it yields nothing, a drawing panel is created
    // with the identifier widened to UTF-16.
    e.windowBased = WindowBasedPart::create(library, identifier, e.host);
    if (e.windowBased)
        return;
    e.panel = GuiPanel::create(library, widen(identifier), e.host);
}

void PanelSide::deliverTo(Entry& e, int32_t pin, const std::vector<uint8_t>& bytes)
{
    if (e.windowBased) {
        e.windowBased->deliver(pin, bytes);
        return;
    }
    e.panel->deliver(pin, bytes);
}

void PanelSide::layOut(Entry& e, int32_t width, int32_t height)
{
    if (e.windowBased) {
        e.windowBased->layOut(width, height);
        return;
    }
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    // The panel is measured at its full size, then arranged at that size from the origin.
    e.panel->measure({w, h});
    e.panel->arrange({0.0f, 0.0f, w, h});
}

GuiPanel& PanelSide::panel(int32_t instance)
{
    Entry& e = entry(instance);
    if (!e.panel)
        throw HostError("instance \"" + patch_.instances[static_cast<size_t>(instance)].name +
                        "\" is a window-based panel: it does not draw through a drawing context");
    return *e.panel;
}

bool PanelSide::isWindowBased(int32_t instance)
{
    // Throws through entry() when the instance is not a panel at all, rather than returning false.
    return !entry(instance).panel;
}

WindowBasedPanel& PanelSide::windowBasedPanel(int32_t instance)
{
    return windowBasedPart(instance).panel();
}

WindowsGuiServices& PanelSide::windowServices(int32_t instance)
{
    return windowBasedPart(instance).services();
}

WindowBasedPart& PanelSide::windowBasedPart(int32_t instance)
{
    Entry& e = entry(instance);
    if (!e.windowBased)
        throw HostError("instance \"" + patch_.instances[static_cast<size_t>(instance)].name +
                        "\" is not a window-based panel");
    return *e.windowBased;
}

GuiHost& PanelSide::host(int32_t instance)
{
    return entry(instance).host;
}

void PanelSide::forwardTransmissions(Entry& e)
{
    CrossingValue v;
    // Transmissions for pin ids the panel does not have are skipped. The held value is updated
    // even when it is too large to cross, but such a value is counted as lost and never sent.
    for (const PinTransmission& t : e.host.takeTransmissions()) {
        if (t.pinId < 0 || static_cast<size_t>(t.pinId) >= e.targets.size())
            continue;
        e.values[static_cast<size_t>(t.pinId)] = t.bytes;
        if (t.bytes.size() > static_cast<size_t>(kMaxCrossingValueBytes)) {
            ++lostValues_;
            continue;
        }
        v.from = {e.instance, t.pinId};
        v.size = static_cast<int32_t>(t.bytes.size());
        if (!t.bytes.empty())
            std::memcpy(v.bytes.data(), t.bytes.data(), t.bytes.size());
        const auto& targets = e.targets[static_cast<size_t>(t.pinId)];
        // A value that goes nowhere still crossed the host: the engine logs it.
        if (targets.empty()) {
            // A pin with no targets still pushes one copy with a default PinRef as destination, so
            // the engine sees and logs it.
            v.to = PinRef{};
            if (!toProcessors_.push(v))
                ++lostValues_;
        }
        // One push per target, with each failed push counted separately in lostValues_.
        for (const PinRef& to : targets) {
            v.to = to;
            if (!toProcessors_.push(v))
                ++lostValues_;
        }
    }
}

void PanelSide::deliverFromProcessors()
{
    CrossingValue v;
    while (fromProcessors_.pop(v)) {
        // Values whose destination is not a pin are taken off the queue and dropped.
        if (v.to.instance < 0)
            continue;
        // A value addressed to an instance that is not a panel makes entry() throw, which stops
        // the delivery loop.
        Entry& e = entry(v.to.instance);
        // The held value is updated only for a pin in range; a negative size leaves it empty.
        if (v.to.pin >= 0 && static_cast<size_t>(v.to.pin) < e.values.size())
            e.values[static_cast<size_t>(v.to.pin)].assign(v.bytes.begin(), v.bytes.begin() + std::max(v.size, 0));
        if (e.windowBased) {
            e.windowBased->deliverRaw(v.to.pin, v.size, v.bytes.data());
            forwardTransmissions(e);
            continue;
        }
        // A drawing panel gets the raw bytes first and is then told which pin changed, before its
        // replies are forwarded.
        e.panel->setPinRaw(v.to.pin, v.size, v.bytes.data());
        e.panel->notifyPin(v.to.pin);
        forwardTransmissions(e);
    }
}

const std::vector<uint8_t>& PanelSide::heldValue(int32_t instance, int32_t pin)
{
    return entry(instance).values.at(static_cast<size_t>(pin));
}

void PanelSide::perform(const PanelAction& a)
{
    Entry& e = entry(a.instance);
    if (e.windowBased) {
        // For a window-based panel only SetPin changes the held value; every action kind is then
        // handed to the part.
        if (a.kind == PanelAction::Kind::SetPin && a.pin >= 0 && static_cast<size_t>(a.pin) < e.values.size())
            e.values[static_cast<size_t>(a.pin)] = a.bytes;
        e.windowBased->perform(a);
        forwardTransmissions(e);
        return;
    }
    GuiPanel& p = *e.panel;
    switch (a.kind) {
    case PanelAction::Kind::PointerDown:
        p.pointerDown(a.flags, {a.x, a.y});
        break;
    case PanelAction::Kind::PointerMove:
        p.pointerMove(a.flags, {a.x, a.y});
        break;
    case PanelAction::Kind::PointerUp:
        p.pointerUp(a.flags, {a.x, a.y});
        break;
    case PanelAction::Kind::Hover:
        p.hover(true);
        break;
    case PanelAction::Kind::Leave:
        p.hover(false);
        break;
    case PanelAction::Kind::SetPin:
        if (a.pin >= 0 && static_cast<size_t>(a.pin) < e.values.size())
            e.values[static_cast<size_t>(a.pin)] = a.bytes;
        p.deliver(a.pin, a.bytes);
        break;
    case PanelAction::Kind::Snapshot:
        // Snapshots take a size and a file, so they go through snapshot(); reaching this case is
        // an error.
        throw HostError("a snapshot is taken with PanelSide::snapshot");
    }
    forwardTransmissions(e);
}

// The new entry is fully built, with the old targets and held values copied, before it replaces
// the old one, so a failure to create the panel leaves the old panel in place.
void PanelSide::reopen(int32_t instance, const ModuleLibrary& library)
{
    Entry& old = entry(instance);
    const PatchInstance& inst = patch_.instances[static_cast<size_t>(instance)];
    auto e = std::make_unique<Entry>();
    e->instance = instance;
    e->targets = old.targets;
    e->values = old.values;
    try {
        createPanel(*e, library, inst.plugin->identifier);
    } catch (const std::exception& ex) {
        throw HostError("instance \"" + inst.name + "\": " + ex.what());
    }
    if (e->panel && e->panel->setHostResult() != abi::kOk)
        throw HostError("instance \"" + inst.name + "\": the panel refused the host (result " +
                        std::to_string(e->panel->setHostResult()) + ")");
    for (size_t pin = 0; pin < e->values.size(); ++pin)
        deliverTo(*e, static_cast<int32_t>(pin), e->values[pin]);
    layOut(*e, inst.width, inst.height);
    // The old entry is destroyed here, so old must not be used after this line.
    entries_[static_cast<size_t>(instance)] = std::move(e);
    forwardTransmissions(*entries_[static_cast<size_t>(instance)]);
}

bool PanelSide::canPaint()
{
#if defined(PMHOST_HAS_CAIRO)
    // Snapshots are possible only when the build includes Cairo drawing.
    return true;
#else
    return false;
#endif
}

bool PanelSide::snapshot(int32_t instance, int32_t width, int32_t height, const std::filesystem::path& file)
{
    Entry& e = entry(instance);
#if defined(PMHOST_HAS_CAIRO)
    const PatchInstance& inst = patch_.instances[static_cast<size_t>(instance)];
    // A width or height of zero or less uses the instance's own size. A different size is arranged
    // only for the render and restored before the result is checked.
    const int32_t w = width > 0 ? width : inst.width;
    const int32_t h = height > 0 ? height : inst.height;
    const bool resized = w != inst.width || h != inst.height;
    if (resized)
        e.panel->arrange({0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)});
    CairoContext context(w, h);
    const int32_t result = e.panel->render(context.object());
    if (resized)
        e.panel->arrange({0.0f, 0.0f, static_cast<float>(inst.width), static_cast<float>(inst.height)});
    if (result != abi::kOk)
        throw HostError("panel \"" + inst.name + "\" failed to render (result " + std::to_string(result) + ")");
    // Missing folders on the path are created, so a snapshot file may sit in a subfolder of the
    // output folder.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    context.writePng(file);
    forwardTransmissions(e);
    return true;
#else
    (void)e;
    (void)width;
    (void)height;
    (void)file;
    // Without drawing support nothing is written, and runOffline counts the snapshot as skipped.
    return false;
#endif
}

} // namespace pmhost
