// Tests of panels: pins set and notified (with wrong sizes for optimised builds), layout,
// rendering with every drawing object released, pointer sequences with the capture balanced,
// and the extension slots at their defaults. Every value the panel sends is checked against
// its description.

#include <optional>

#include "core/text.h"
#include "drawing/call_logging_context.h"
#include "gui/gui_panel.h"
#include "validate/catalogue.h"
#include "validate/panel_pin_rounds.h"
#include "validate/panel_sends.h"
#include "validate/test_support.h"
#include "validate/window_panel_tests.h"

namespace pmhost::validate {

namespace {

// A first-generation panel is tested as a host of window-based panels drives it.
bool ranAsWindowPanel(const char* test, const ModuleLibrary& library, const Subject& subject, TestContext& context)
{
    // Only a first-generation panel takes the window-panel route; false tells the caller to go on
    // with the drawing-panel test itself.
    if (!isFirstGenerationPanel(library, subject))
        return false;
    // The window-panel test of the same name reports into the same context, and true makes the
    // caller return at once.
    runWindowPanelTest(test, library, subject, context);
    return true;
}

const char* objectKindName(DrawingObjectKind kind)
{
    switch (kind) {
    case DrawingObjectKind::Factory: return "factory";
    case DrawingObjectKind::SolidBrush: return "solid brush";
    case DrawingObjectKind::GradientBrush: return "gradient brush";
    case DrawingObjectKind::StopCollection: return "gradient-stop collection";
    case DrawingObjectKind::TextFormat: return "text format";
    case DrawingObjectKind::Path: return "path";
    case DrawingObjectKind::PathSink: return "path sink";
    }
    // Reached for a kind value outside the named cases, so a leak report still reads as a
    // sentence.
    return "object";
}

// A started panel with its host, and the checks every panel test shares.
class CheckedPanel {
public:
    // A failing setHost is recorded as a failure but the panel is kept, so the test goes on and
    // can report more.
    CheckedPanel(const ModuleLibrary& library, const Subject& subject, TestContext& context)
        : subject_(subject), context_(context)
    {
        context.step("create, setHost, initialize " + classLabel(subject));
        // panel_ is an optional so it can be created here, once host_ exists; declared after
        // host_, it is also destroyed before it.
        panel_.emplace(GuiPanel::create(library, widen(subject.plugin->identifier), host_));
        if (panel_->setHostResult() != abi::kOk)
            context.fail("setHost answered " + std::to_string(panel_->setHostResult()));
    }

    GuiPanel& panel() { return *panel_; }
    GuiHost& host() { return host_; }

    void deliverDefaults() { deliverDescribedDefaults(*panel_, subject_, context_, sends_); }
    PanelSends& sends() { return sends_; }

    // Renders into a fresh recording context; every object created must be gone by the end.
    std::vector<std::string> render(const std::string& when)
    {
        context_.step("render " + when);
        // A fresh recorder for each render, so the leak count, the context references and the
        // recorded lines belong to this render only.
        CallLoggingContext drawing;
        const int32_t r = panel_->render(drawing.object());
        if (r != abi::kOk)
            report("render-result", "render " + when + " answered " + std::to_string(r));
        if (drawing.liveObjects() > 0) {
            std::string list;
            // Object ids run from 1 to the number created; ids without a record and released
            // objects are left out of the list.
            for (int id = 1; id <= drawing.createdObjects(); ++id) {
                const DrawingObjectRecord* o = drawing.object(id);
                if (o && o->alive())
                    list += (list.empty() ? "" : ", ") + std::string(objectKindName(o->kind)) + " #" + std::to_string(id) +
                            " (" + std::to_string(o->references) + (o->references == 1 ? " reference)" : " references)");
            }
            // Keyed "leak", so only the first leaking render of a test fails, e.g. "render before
            // the pointer left 2 drawing objects unreleased: solid brush #3 (1 reference), path #5
            // (2 references)".
            report("leak", "render " + when + " left " + std::to_string(drawing.liveObjects()) +
                               (drawing.liveObjects() == 1 ? " drawing object" : " drawing objects") + " unreleased: " + list);
        }
        // Any reference the panel still holds to the drawing context after render returns is a
        // fault, whatever the count.
        if (drawing.contextReferences() != 0)
            report("context-references", "render " + when + " kept " + std::to_string(drawing.contextReferences()) +
                                             " references to the drawing context");
        checkTransmissions();
        // The recorded drawing calls, one per line; renderTest compares consecutive lists to tell
        // whether a repaint drew anything new.
        return drawing.lines();
    }

    // Every pinTransmit since the last check (PanelSends).
    void checkTransmissions() { sends_.check(); }
    // Delegating to sends_ puts these keys in the same set as the pin-send faults, so each key
    // fails or warns once per test, whichever reports it first.
    void report(const std::string& key, const std::string& detail) { sends_.report(key, detail); }
    void warnOnce(const std::string& key, const std::string& detail) { sends_.warnOnce(key, detail); }

private:
    const Subject& subject_;
    TestContext& context_;
    GuiHost host_;
    std::optional<GuiPanel> panel_;
    // Initialised from subject_, context_ and host_, which are declared above it and so are
    // already constructed.
    PanelSends sends_{subject_, context_, host_};
};

void pinsTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    if (ranAsWindowPanel("panel.pins", *library, subject, context))
        return;
    // A checking build stops on values of wrong sizes, so those are sent only to optimised builds.
    const bool checking = isCheckingBuild(*library);
    auto random = randomFor(subject, context, "panel.pins");
    CheckedPanel checked(*library, subject, context);
    const std::string note = runPinRounds(checked.panel(), subject, context, random, checking, checked.sends());
    // After the wrong sizes, the described defaults are given again and the panel rendered, so it
    // is seen rendering, releasing its objects and sending valid values once it holds well-formed
    // values again.
    if (!checking) {
        checked.deliverDefaults();
        checked.render("after values of wrong sizes");
    }
    context.note(note);
}

void layoutTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    if (ranAsWindowPanel("panel.layout", *library, subject, context))
        return;
    CheckedPanel checked(*library, subject, context);
    GuiPanel& panel = checked.panel();
    // Layout goes through the drawing interface; without it the test is skipped rather than
    // failed.
    if (!panel.graphics()) {
        context.skip("not a drawing panel (no IMpGraphics)");
        return;
    }
    // A fractional width, a wide short area and zero by zero; each answer must be finite and
    // non-negative, and an empty answer counts as measure failing.
    for (const abi::Size available : {abi::Size{0.5f, 300.0f}, abi::Size{250.0f, 80.0f}, abi::Size{0.0f, 0.0f}}) {
        context.step("measure " + formatPinValue(available.width) + " x " + formatPinValue(available.height));
        const auto desired = panel.measure(available);
        if (!desired)
            context.fail("measure failed");
        else if (!std::isfinite(desired->width) || !std::isfinite(desired->height) || desired->width < 0 ||
                 desired->height < 0)
            context.fail("measure answered " + formatPinValue(desired->width) + " x " + formatPinValue(desired->height));
    }
    const abi::Rect rect{0.0f, 0.0f, 120.0f, 80.0f};
    context.step("arrange 0 0 120 80");
    if (const int32_t r = panel.arrange(rect); r != abi::kOk)
        context.fail("arrange answered " + std::to_string(r));
    // Only panels with graphics4 have getLayoutRect; the comparison is exact because the rectangle
    // should come back exactly as given.
    if (panel.graphics4()) {
        const auto layout = panel.layoutRect();
        if (!layout || layout->left != rect.left || layout->top != rect.top || layout->right != rect.right ||
            layout->bottom != rect.bottom)
            context.fail("getLayoutRect does not answer the rectangle given to arrange");
    }
    // Catches anything the panel sent while measuring or arranging.
    checked.checkTransmissions();
    context.note("measure and arrange answer 0");
}

void renderTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    if (ranAsWindowPanel("panel.render", *library, subject, context))
        return;
    auto random = randomFor(subject, context, "panel.render");
    CheckedPanel checked(*library, subject, context);
    GuiPanel& panel = checked.panel();
    if (!panel.graphics()) {
        context.skip("not a drawing panel (no IMpGraphics)");
        return;
    }
    // Defaults, then a 120 x 80 arrangement, then a first render as the picture the later renders
    // are compared with.
    checked.deliverDefaults();
    panel.arrange({0.0f, 0.0f, 120.0f, 80.0f});
    std::vector<std::string> picture = checked.render("with the described defaults");
    int renders = 1;
    for (const PinDescription& pin : subject.plugin->pins) {
        // Starts at the described default, so a sample value counts as a change only when it
        // differs from what the panel already holds.
        std::vector<uint8_t> current = rawPinValue(pin.defaultValue);
        for (const std::vector<uint8_t>& value : sampleValues(pin, random)) {
            const bool changed = value != current;
            current = value;
            context.step(valueText(pin, value) + " to " + pinLabel(subject, pin.index));
            // Cleared before each delivery, so the invalidations read next come from this value
            // alone.
            checked.host().clearRecords();
            panel.deliver(pin.index, value);
            const bool repaint = !checked.host().invalidations().empty();
            std::vector<std::string> now = checked.render("after " + valueText(pin, value) + " to " + pinLabel(subject, pin.index));
            ++renders;
            // Warned once per pin, and only when the value changed, the panel asked for a repaint
            // and the recorded calls match the previous render line for line; an unchanged value
            // or no invalidation never warns.
            if (changed && repaint && now == picture)
                checked.warnOnce("same-" + std::to_string(pin.index),
                                 "repaints when " + pinLabel(subject, pin.index) +
                                     " changes but draws the same picture");
            // Each render becomes the baseline for the next value, across pins as well.
            picture = std::move(now);
        }
    }
    context.note(std::to_string(renders) + " renders, every drawing object released by the end of each");
}

void pointerTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    if (ranAsWindowPanel("panel.pointer", *library, subject, context))
        return;
    auto random = randomFor(subject, context, "panel.pointer");
    CheckedPanel checked(*library, subject, context);
    GuiPanel& panel = checked.panel();
    if (!panel.graphics()) {
        context.skip("not a drawing panel (no IMpGraphics)");
        return;
    }
    checked.deliverDefaults();
    panel.arrange({0.0f, 0.0f, 100.0f, 60.0f});
    checked.render("before the pointer");
    // Positions reach 10 units past every edge of the 100 x 60 arrangement, so some presses, moves
    // and releases land outside the panel.
    std::uniform_real_distribution<float> x(-10.0f, 110.0f), y(-10.0f, 70.0f);
    // One set is picked per sequence; 0x10 goes only with pointer-down and is masked off for the
    // moves and the pointer-up.
    const int32_t flagSets[] = {0, 0x10, 0x10 | 0x10000, 0x10 | 0x40000, 0x10 | 0x40000 | 0x20000};
    const int sequences = 25;
    for (int s = 0; s < sequences; ++s) {
        const int32_t flags = flagSets[std::uniform_int_distribution<int>(0, 4)(random)];
        // The flags in hex and the seed go into every step, so a failing sequence names what is
        // needed to replay it.
        const std::string which = "pointer sequence " + std::to_string(s) + " (flags 0x" + [&] {
            char b[16];
            std::snprintf(b, sizeof b, "%X", static_cast<unsigned>(flags));
            return std::string(b);
        }() + ", seed " + std::to_string(context.seed()) + ")";
        context.step(which + ": down");
        panel.hover(true);
        panel.pointerDown(flags, {x(random), y(random)});
        // Zero to five moves between down and up.
        const int moves = std::uniform_int_distribution<int>(0, 5)(random);
        for (int m = 0; m < moves; ++m) {
            context.step(which + ": move " + std::to_string(m));
            panel.pointerMove(flags & ~0x10, {x(random), y(random)});
        }
        context.step(which + ": up");
        panel.pointerUp(flags & ~0x10, {x(random), y(random)});
        // Checked after every up but keyed once, so only the first sequence that leaves the
        // capture held is reported.
        if (checked.host().captured())
            checked.report("capture-held", "the pointer capture is still held after pointer-up (" + which + ")");
        panel.hover(false);
        checked.render("after " + which);
    }
    // Counted over all 25 sequences: more takes than releases fails, while extra releases pass.
    const int taken = checked.host().setCaptureCalls();
    const int given = checked.host().releaseCaptureCalls();
    if (taken > given)
        context.fail("setCapture called " + std::to_string(taken) + " times, releaseCapture " + std::to_string(given) +
                     ": the capture is not balanced");
    context.note(std::to_string(sequences) + " pointer sequences, capture taken " + std::to_string(taken) +
                 " times and released each time");
}

// Slots 6 to 9 are called on every panel's user-interface object, slot 10 and slot 12 only when
// the panel has graphics2 or graphics3; each must answer kFail.
void extensionsTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    if (ranAsWindowPanel("panel.extensions", *library, subject, context))
        return;
    CheckedPanel checked(*library, subject, context);
    GuiPanel& panel = checked.panel();
    // A 4-byte integer handed to slot 6 with its size 4, so the pointer given points at readable
    // data.
    const int32_t data = 0;
    struct Slot {
        const char* name;
        int32_t result;
    };
    std::vector<Slot> slots;
    context.step("IMpUserInterface2 extension slots 6 to 9");
    slots.push_back({"IMpUserInterface2 slot 6", panel.ui()->extension6(0, 4, &data)});
    slots.push_back({"IMpUserInterface2 slot 7", panel.ui()->extension7(1.0f, 2.0f, nullptr)});
    slots.push_back({"IMpUserInterface2 slot 8", panel.ui()->extension8(3)});
    slots.push_back({"IMpUserInterface2 slot 9", panel.ui()->extension9(1.0f, 2.0f, nullptr)});
    if (panel.graphics2()) {
        context.step("IMpGraphics2 slot 10");
        slots.push_back({"IMpGraphics2 slot 10", panel.graphics2()->extension10({1.0f, 2.0f}, nullptr)});
    }
    if (panel.graphics3()) {
        context.step("IMpGraphics3 slot 12");
        slots.push_back({"IMpGraphics3 slot 12", panel.graphics3()->extension12()});
    }
    // The results are all gathered first, so every slot that answers something other than kFail
    // gets its own failure.
    for (const Slot& slot : slots)
        if (slot.result != abi::kFail)
            context.fail(std::string(slot.name) + " answered " + std::to_string(slot.result) + ": expected -1, the default");
    // A value the panel sends during a slot call is still checked against the description.
    checked.checkTransmissions();
    context.note(std::to_string(slots.size()) + " extension slots answer -1");
}

} // namespace

// The panel tests as the catalogue lists them: name, scope, a one-line description and the
// function run for it.
std::vector<TestDefinition> panelTests()
{
    return {
        {"panel.pins", Scope::Panel,
         "every described pin set and notified with values of its type (and, optimised builds, wrong sizes); "
         "the id past them refused",
         pinsTest},
        {"panel.layout", Scope::Panel, "measure and arrange answer 0; getLayoutRect gives the arranged rectangle", layoutTest},
        {"panel.render", Scope::Panel,
         "render after every pin change, every drawing object released by the end of each render", renderTest},
        {"panel.pointer", Scope::Panel, "seeded pointer sequences: the capture is released by pointer-up", pointerTest},
        {"panel.extensions", Scope::Panel, "the extension slots answer their default -1", extensionsTest},
    };
}

} // namespace pmhost::validate
