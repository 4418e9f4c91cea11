#include "commands/render_command.h"

#include "description/described_module.h"
#include "gui/gui_panel.h"
#include "core/host_error.h"
#include "core/module_library.h"
#include "description/pin_description.h"
#include "description/pin_value_text.h"
#include "core/text.h"

#if defined(PMHOST_HAS_CAIRO)
#include "drawing/cairo_context.h"
#endif

namespace pmhost {

namespace {

constexpr int32_t kPressFlag = 0x10;

} // namespace

bool canRender()
{
#if defined(PMHOST_HAS_CAIRO)
    return true;
#else
    return false;
#endif
}

void runRender(const RenderRequest& request, std::ostream& out)
{
#if !defined(PMHOST_HAS_CAIRO)
    (void)request;
    (void)out;
    throw HostError("this build of pmhost cannot paint: rendering to PNG needs the Linux build");
#else
    if (request.width < 1 || request.height < 1 || request.width > 16384 || request.height > 16384)
        throw HostError("panel size " + std::to_string(request.width) + " x " +
                        std::to_string(request.height) + " is outside 1 to 16384");

    const DescribedModule module = loadDescribedModule(request.module);
    const PluginDescription& plugin = module.pick(PluginKind::Panel, request.identifier);

    std::vector<PinAssignment> assignments;
    for (const std::string& text : request.assignments)
        assignments.push_back(parsePinAssignment(plugin, text));

    GuiHost host;
    GuiPanel panel = GuiPanel::create(*module.library, widen(plugin.identifier), host);
    if (panel.setHostResult() != abi::kOk)
        throw HostError(request.module.string() + ": panel \"" + plugin.identifier +
                        "\" refused the host (result " + std::to_string(panel.setHostResult()) + ")");

    // The host's first values come from the description; the user's follow.
    for (const PinDescription& pin : plugin.pins)
        panel.deliver(pin.index, rawPinValue(pin.defaultValue));
    for (const PinAssignment& a : assignments)
        panel.deliver(a.pin->index, a.bytes);

    const float width = static_cast<float>(request.width);
    const float height = static_cast<float>(request.height);
    panel.measure({width, height});
    panel.arrange({0.0f, 0.0f, width, height});
    if (request.hover)
        panel.hover(true);
    if (request.press)
        panel.pointerDown(kPressFlag, {request.press->first, request.press->second});

    CairoContext context(request.width, request.height);
    const int32_t result = panel.render(context.object());
    if (result != abi::kOk)
        throw HostError(request.module.string() + ": panel \"" + plugin.identifier +
                        "\" failed to render (result " + std::to_string(result) + ")");
    if (request.output.has_parent_path())
        std::filesystem::create_directories(request.output.parent_path());
    context.writePng(request.output);

    out << "wrote " << request.output.string() << ": panel \"" << plugin.identifier << "\" of "
        << request.module.filename().string() << ", " << request.width << " x " << request.height
        << ", " << context.lines().size() << " drawing calls\n";
    for (const PinTransmission& t : host.transmissions()) {
        const PinDescription* pin = t.pinId >= 0 && size_t(t.pinId) < plugin.pins.size()
                                        ? &plugin.pins[size_t(t.pinId)]
                                        : nullptr;
        out << "  sent pin " << t.pinId << (pin ? " " + pin->name : std::string()) << " = ";
        if (pin && pin->type == PinType::Bool && t.asBool())
            out << (*t.asBool() ? "true" : "false");
        else if (pin && pin->type == PinType::Float && t.asFloat())
            out << *t.asFloat();
        else if (pin && pin->type == PinType::Text && t.asText())
            out << '"' << narrow(*t.asText()) << '"';
        else
            out << t.bytes.size() << " bytes";
        out << "\n";
    }
#endif
}

} // namespace pmhost
