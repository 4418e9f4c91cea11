#include "commands/render_command.h"

#include "core/host_error.h"
#include "description/pin_description.h"
#include "description/pin_value_text.h"
#include "core/text.h"
#include "engine/panel_side.h"
#include "engine/value_queue.h"
#include "io/output_plan.h"
#include "patch/patch.h"

namespace pmhost {

namespace {

constexpr int32_t kPressFlag = 0x10;
constexpr int32_t kDragFlag = 0x10000;

} // namespace

bool canRender()
{
    return PanelSide::canPaint();
}

void runRender(const RenderRequest& request, std::ostream& out)
{
    if (!canRender())
        throw HostError("this build of pmhost cannot paint: rendering to PNG needs the Linux build");
    if (request.width < 1 || request.height < 1 || request.width > 16384 || request.height > 16384)
        throw HostError("panel size " + std::to_string(request.width) + " x " +
                        std::to_string(request.height) + " is outside 1 to 16384");
    if ((!request.moves.empty() || request.release) && !request.press)
        throw HostError("--move and --release follow a --press");
    io::OutputPlan plan;
    plan.addInput(request.module, "the module file");
    plan.addInput(descriptionFileFor(request.module), "the module's description");
    plan.addOutput(request.output, "the PNG file (-o)");
    plan.check();

    Patch patch = oneInstancePatch(request.module, PluginKind::Panel, request.identifier, "panel");
    PatchInstance& instance = patch.instances[0];
    instance.width = request.width;
    instance.height = request.height;
    const PluginDescription& plugin = *instance.plugin;

    // The panel as a patch would show it: the description's defaults first, then the user's
    // values, then what the pointer does.
    std::vector<PanelAction> actions;
    for (const std::string& text : request.assignments) {
        const PinAssignment a = parsePinAssignment(plugin, text);
        PanelAction set;
        set.kind = PanelAction::Kind::SetPin;
        set.pin = a.pin->index;
        set.bytes = a.bytes;
        actions.push_back(std::move(set));
    }
    const auto pointer = [&actions](PanelAction::Kind kind, int32_t flags, std::pair<float, float> at) {
        PanelAction a;
        a.kind = kind;
        a.flags = flags;
        a.x = at.first;
        a.y = at.second;
        actions.push_back(std::move(a));
    };
    if (request.hover)
        pointer(PanelAction::Kind::Hover, 0, {0.0f, 0.0f});
    std::pair<float, float> at{};
    if (request.press) {
        at = *request.press;
        pointer(PanelAction::Kind::PointerDown, kPressFlag, at);
    }
    for (const auto& move : request.moves) {
        at = move;
        pointer(PanelAction::Kind::PointerMove, kDragFlag, at);
    }
    if (request.release)
        pointer(PanelAction::Kind::PointerUp, 0, at);

    PlainValueQueue sent;
    PlainValueQueue none;
    PanelSide panels(patch, sent, none);
    CrossingValue drop;
    while (sent.pop(drop)) {
        // What the panel sends while it takes its defaults is not the user's doing.
    }
    for (const PanelAction& a : actions)
        panels.perform(a);
    panels.snapshot(0, 0, 0, request.output);

    out << "wrote " << printable(request.output.string()) << ": panel \"" << printable(plugin.identifier) << "\" of "
        << printable(request.module.filename().string()) << ", " << request.width << " x " << request.height << "\n";
    for (CrossingValue v; sent.pop(v);) {
        const PinDescription& pin = plugin.pins[static_cast<size_t>(v.from.pin)];
        out << "  sent pin " << pin.index << " " << printable(pin.name) << " = ";
        const PinValue value = pinValueFromRaw(pin.type, v.bytes.data(), static_cast<size_t>(v.size));
        if (std::holds_alternative<std::monostate>(value))
            out << v.size << " bytes";
        else
            out << printable(formatPinValue(value));
        out << "\n";
    }
}

} // namespace pmhost
