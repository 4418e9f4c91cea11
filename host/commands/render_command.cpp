/*
 * Turns a `render` command line into a RenderRequest and paints one panel into a PNG file. The
 * constructor binds options to raw strings and request fields; run converts the paths and size and
 * pairs the --press and --move coordinates, then calls runRender. runRender checks the build, size
 * and pointer order, checks input and output files through an OutputPlan, builds a one-instance
 * patch, turns --set values and pointer gestures into an ordered list of PanelActions, performs
 * them on a PanelSide and snapshots it, then reports each value the panel sent.
 */
#include "commands/render_command.h"

#include <CLI/CLI.hpp>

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

// Flags passed with the PointerDown and PointerMove actions; the option help calls them the press
// flag and the drag flag.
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
    // Also catches negative or zero sizes that parseSize accepted, such as "-5x10".
    if (request.width < 1 || request.height < 1 || request.width > 16384 || request.height > 16384)
        throw HostError("panel size " + std::to_string(request.width) + " x " +
                        std::to_string(request.height) + " is outside 1 to 16384");
    // A move or release without a press has no pointer-down to follow, so the order press, moves,
    // release is enforced here.
    if ((!request.moves.empty() || request.release) && !request.press)
        throw HostError("--move and --release follow a --press");
    // Declares the module, its description and the PNG as inputs and output so check can refuse a
    // bad combination before any module is loaded.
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
    // --set values become SetPin actions first, in command-line order, so later pointer actions
    // see them applied.
    for (const std::string& text : request.assignments) {
        const PinAssignment a = parsePinAssignment(plugin, text);
        PanelAction set;
        set.kind = PanelAction::Kind::SetPin;
        set.pin = a.pin->index;
        set.bytes = a.bytes;
        actions.push_back(std::move(set));
    }
    // Appends one pointer action with its position; used for hover, press, each move and release
    // in that order.
    const auto pointer = [&actions](PanelAction::Kind kind, int32_t flags, std::pair<float, float> at) {
        PanelAction a;
        a.kind = kind;
        a.flags = flags;
        a.x = at.first;
        a.y = at.second;
        actions.push_back(std::move(a));
    };
    // Hover is given at 0, 0 whatever the later press point.
    if (request.hover)
        pointer(PanelAction::Kind::Hover, 0, {0.0f, 0.0f});
    // Tracks the last pointer position so the release happens where the press or the last move
    // left the pointer.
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
    // The PanelSide sends pin values into `sent`; `none` is passed as its second queue and stays
    // empty here.
    PanelSide panels(patch, sent, none);
    CrossingValue drop;
    // The queue is emptied before the actions run so the report below lists only what the panel
    // sent in reply to --set values and the pointer.
    while (sent.pop(drop)) {
        // What the panel sends while it takes its defaults is not the user's doing.
    }
    // Actions are performed in the order collected: pin values, hover, press, moves, release.
    for (const PanelAction& a : actions)
        panels.perform(a);
    panels.snapshot(0, 0, 0, request.output);

    out << "wrote " << printable(request.output.string()) << ": panel \"" << printable(plugin.identifier) << "\" of "
        << printable(request.module.filename().string()) << ", " << request.width << " x " << request.height << "\n";
    // Each value the panel sent during the actions, in queue order, by pin index, name and value.
    for (CrossingValue v; sent.pop(v);) {
        const PinDescription& pin = plugin.pins[static_cast<size_t>(v.from.pin)];
        out << "  sent pin " << pin.index << " " << printable(pin.name) << " = ";
        // A value whose bytes do not decode for the pin's type comes back empty and is reported by
        // its byte count instead.
        const PinValue value = pinValueFromRaw(pin.type, v.bytes.data(), static_cast<size_t>(v.size));
        if (std::holds_alternative<std::monostate>(value))
            out << v.size << " bytes";
        else
            out << printable(formatPinValue(value));
        out << "\n";
    }
}

namespace {

// "WxH" -> width and height.
bool parseSize(const std::string& text, int& width, int& height)
{
    // The first 'x' splits width from height; without one the text is refused.
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    try {
        size_t usedW = 0, usedH = 0;
        width = std::stoi(text.substr(0, x), &usedW);
        height = std::stoi(text.substr(x + 1), &usedH);
        // Both numbers must use their whole part, so trailing text is refused. Example "100x60": x
        // is 3, usedW 3, usedH 2 equals 6 - 3 - 1, so true; "100x60px" leaves usedH 2 against 4
        // and fails. stoi throws on no digits or overflow, caught below.
        return usedW == x && usedH == text.size() - x - 1;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

RenderCommand::RenderCommand(CLI::App& app)
{
    // The subcommand pointer kept in command_ lets the base class tell whether `render` was
    // chosen.
    command_ = app.add_subcommand(
        "render", "Paint a panel into a PNG file (Linux build), with the description's default "
                  "pin values and any given ones");
    command_->add_option("module", module_, "Module file (.pmx) with its description beside it")->required();
    command_->add_option("--class", request_.identifier, "Panel class (default: the first the description lists)");
    command_->add_option("--size", size_, "Panel size WIDTHxHEIGHT in pixels")->capture_default_str();
    command_->add_option("--set", request_.assignments, "PIN=VALUE for a panel pin");
    command_->add_flag("--hover", request_.hover, "The pointer is over the panel");
    // Exactly two numbers, X then Y; run turns them into the request's press point.
    command_->add_option("--press", press_, "Press at X Y (pointer-down with the press flag)")->expected(2);
    // Every --move gives two numbers, all kept in one flat list that run splits into X, Y pairs in
    // order.
    command_->add_option("--move", moves_, "Then move the pointer to X Y, dragging (flag 0x10000); repeatable")
        ->expected(2)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command_->add_flag("--release", request_.release, "Then let go of the pointer where it is");
    command_->add_option("--output,-o", output_, "PNG file to write")->required();
}

int RenderCommand::run(std::ostream& out, std::ostream&)
{
    request_.module = pathFromUtf8(module_);
    request_.output = pathFromUtf8(output_);
    // The size is parsed here, not by CLI11, so a malformed text gets this message with an
    // example.
    if (!parseSize(size_, request_.width, request_.height))
        throw HostError("--size \"" + size_ + "\": expected WIDTHxHEIGHT, such as 100x60");
    // press_ holds two values only when --press was given; otherwise the request's press stays
    // empty.
    if (press_.size() == 2)
        request_.press = std::make_pair(press_[0], press_[1]);
    // Consecutive values pair up as X, Y: moves 10 20 30 40 become points (10, 20) and (30, 40).
    for (size_t i = 0; i + 1 < moves_.size(); i += 2)
        request_.moves.emplace_back(moves_[i], moves_[i + 1]);
    runRender(request_, out);
    return 0;
}

} // namespace pmhost
