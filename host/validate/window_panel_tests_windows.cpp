/*
 * Runs the first-generation panel tests on Windows. CheckedWindowPanel holds one panel as a host
 * of window-based panels would: a GuiHost with the window panels' services, a host window for
 * panels that open their own, and PanelSends to check what the panel sends back. Each test
 * function builds one and drives it through some of its steps in a fixed order (defaults, layout,
 * window, paints, pin rounds or pointer sequences, close or release), recording failures and a
 * closing note on the TestContext. runWindowPanelTest picks the function by test name.
 */
#include "validate/window_panel_tests.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "abi/gui.h"
#include "abi/gui_windows.h"
#include "core/text.h"
#include "gui/gui_windows_host.h"
#include "gui/window_based_panel.h"
#include "validate/panel_pin_rounds.h"
#include "validate/panel_sends.h"
#include "validate/test_support.h"

namespace pmhost::validate {

bool windowPanelsTestedHere()
{
    return true;
}

void skipWindowPanel(const Subject&, TestContext& context)
{
    context.skipClass("a first-generation panel: not tested by this build");
}

struct WindowPanelServices::Services {
    explicit Services(GuiHost& host) : services(host) {}
    WindowsGuiServices services;
};

WindowPanelServices::WindowPanelServices(GuiHost& host) : services_(std::make_unique<Services>(host))
{
}

WindowPanelServices::~WindowPanelServices() = default;

std::vector<NamedInterface> windowPanelInterfaces()
{
    return {{abi::kIMpGraphicsWinGdi, "IMpGraphicsWinGdi"}, {abi::kIPmGraphicsComposited, "IPmGraphicsComposited"}};
}

namespace {

// The size each panel is laid out at, painted at and expected to open its window at; pointer
// positions reach 10 beyond it on every side.
constexpr int32_t kWidth = 100;
constexpr int32_t kHeight = 60;

// GDI objects this process holds now (0 where the system does not count them).
DWORD gdiObjects()
{
    // GetGuiResources counts the whole process's GDI objects, so anything the host creates between
    // two readings counts as well.
    return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
}

std::string hex(uint32_t value)
{
    char text[16];
    // "0x%X" prints upper-case hexadecimal without padding: flags 0x10 | 0x10000 print as
    // "0x10010".
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// A started first-generation panel as a host of window-based panels holds it: the GUI services
// with the window panels' services beside them, the panel created with them attached and
// initialised. The host keeps a composited panel's capture as a live host does (operations 3
// and 5 of IPmHostComposited take and give it, operation 4 answers it). A panel with a window of
// its own gets a window of the host's to open it in.
class CheckedWindowPanel {
public:
    CheckedWindowPanel(const ModuleLibrary& library, const Subject& subject, TestContext& context)
        : subject_(subject), context_(context)
    {
        // The callback runs on every composited call the panel makes; slots 3 and 5 change the
        // capture state, and the answers are set again after each call, so operation 4 answers
        // whether the capture is held at that moment.
        services_.onComposited([this](const CompositedCall& call) {
            if (call.slot == 3) {
                captured_ = true;
                ++captures_;
            } else if (call.slot == 5) {
                captured_ = false;
                ++releases_;
            }
            services_.setCompositedAnswers(abi::kOk, captured_ ? 1 : 0);
        });
        context.step("create with the host attached, initialize " + classLabel(subject));
        // Members are built before this body runs, so the window panels' services are already
        // offered through host_ when the panel is created with it.
        panel_ = WindowBasedPanel::create(library, widen(subject.plugin->identifier), host_);
        if (panel_->initializeResult() != abi::kOk)
            context.fail("initialize answered " + std::to_string(panel_->initializeResult()) + ": expected 0");
    }

    WindowBasedPanel& panel() { return *panel_; }
    GuiHost& host() { return host_; }
    PanelSends& sends() { return sends_; }
    bool ownsWindow() const { return panel_->winGdi() != nullptr; }
    const char* base() const { return ownsWindow() ? "a window of its own (IMpGraphicsWinGdi)" : "composited (IPmGraphicsComposited)"; }
    HWND window() const { return window_; }

    void deliverDefaults() { deliverDescribedDefaults(*panel_, subject_, context_, sends_); }

    void layOut()
    {
        context_.step("measure and arrange " + std::to_string(kWidth) + " x " + std::to_string(kHeight));
        // Measure comes before arrange, as a host lays out; only arrange's answer is checked here.
        panel_->measure({kWidth, kHeight});
        if (const int32_t r = panel_->arrange({0, kHeight, 0, kWidth}); r != abi::kOk)
            context_.fail("arrange answered " + std::to_string(r) + ": expected 0");
    }

    // A panel with a window of its own opens it in the host's window, at the arranged place.
    void openWindow()
    {
        if (!ownsWindow())
            return;
        // The host window is 40 pixels larger each way, 140 x 100, so the 100 x 60 child fits
        // inside it.
        parent_.emplace(kWidth + 40, kHeight + 40);
        context_.step("createPanelWindow in the host's window");
        HWND child = nullptr;
        const int32_t r = panel_->winGdi()->createPanelWindow(parent_->handle(), &child);
        if (r != abi::kOk)
            context_.fail("createPanelWindow answered " + std::to_string(r) + ": expected 0");
        // Without a live child window the remaining checks have nothing to inspect, so the method
        // stops after recording the failure.
        if (!child || !IsWindow(child)) {
            context_.fail("createPanelWindow gave no window (the window class or the window could not be created)");
            return;
        }
        window_ = child;
        if (GetParent(child) != parent_->handle())
            context_.fail("the panel's window is not a child of the window the host gave (createPanelWindow's parent)");
        RECT client{};
        GetClientRect(child, &client);
        if (client.right - client.left != kWidth || client.bottom - client.top != kHeight)
            context_.fail("the panel's window is " + std::to_string(client.right - client.left) + " x " +
                          std::to_string(client.bottom - client.top) + ", arranged at " + std::to_string(kWidth) +
                          " x " + std::to_string(kHeight));
        // Pumping lets the messages the new window queued be handled before PanelSends checks what
        // the panel sent.
        pumpWindowMessages();
        sends_.check();
    }

    // Paints the panel as the host shows it: its window's WM_PAINT, or the composited panel's
    // paint slot on a device context of the host's. GDI objects it creates must be deleted by
    // the end, and the host's device context left as it was given.
    void paint(const std::string& when)
    {
        context_.step("paint " + when);
        const DWORD before = gdiObjects();
        if (ownsWindow()) {
            // A panel whose window failed to open has nothing to paint.
            if (!window_)
                return;
            // RDW_UPDATENOW sends WM_PAINT before RedrawWindow returns; the pump then handles
            // whatever the paint posted.
            RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            pumpWindowMessages();
        } else {
            HDC screen = GetDC(nullptr);
            HDC dc = CreateCompatibleDC(screen);
            // The panel paints into a memory device context holding a 100 x 60 bitmap compatible
            // with the screen.
            HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
            ReleaseDC(nullptr, screen);
            HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
            // The objects selected before the paint are recorded so the check below can tell
            // whether the panel left one of its own selected; the bitmap is compared as well.
            const HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
            const HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
            const HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
            const int32_t r = panel_->composited()->paint(static_cast<int64_t>(reinterpret_cast<intptr_t>(dc)));
            if (r != abi::kOk)
                sends_.report("paint-result", "paint " + when + " answered " + std::to_string(r) + ": expected 0");
            if (GetCurrentObject(dc, OBJ_BRUSH) != brush || GetCurrentObject(dc, OBJ_PEN) != pen ||
                GetCurrentObject(dc, OBJ_FONT) != font || GetCurrentObject(dc, OBJ_BITMAP) != bitmap)
                sends_.report("dc-state", "paint " + when + " left its own object selected in the host's device "
                                                            "context: select the old one back before returning");
            // The original bitmap is selected back before the bitmap is deleted, and everything
            // the host created is deleted before the second count, so only the panel's own objects
            // can show as a leak.
            SelectObject(dc, oldBitmap);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
        const DWORD after = gdiObjects();
        // Only growth counts: where the system counts nothing, both readings are 0 and no leak is
        // reported.
        if (after > before)
            sends_.report("gdi-leak", "paint " + when + " left " + std::to_string(after - before) +
                                          (after - before == 1 ? " GDI object" : " GDI objects") +
                                          " undeleted (DeleteObject each brush, pen and font it creates)");
        sends_.check();
    }

    // destroyPanelWindow, twice: the window goes with the first, the second does nothing.
    void closeWindow()
    {
        if (!ownsWindow() || !window_)
            return;
        context_.step("destroyPanelWindow");
        const int32_t r = panel_->winGdi()->destroyPanelWindow();
        if (r != abi::kOk)
            context_.fail("destroyPanelWindow answered " + std::to_string(r) + ": expected 0");
        if (IsWindow(window_))
            context_.fail("the panel's window is still there after destroyPanelWindow");
        context_.step("destroyPanelWindow again, without a window");
        if (const int32_t again = panel_->winGdi()->destroyPanelWindow(); again != abi::kOk)
            context_.fail("a second destroyPanelWindow answered " + std::to_string(again) + ": expected 0, doing nothing");
        // Cleared so that release() does not treat this window as left open.
        window_ = nullptr;
        pumpWindowMessages();
    }

    // A pointer event as the host passes it: a window message to the panel's own window, or
    // the composited panel's pointer slot.
    enum class Pointer { Enter, Down, Move, Up, Leave };
    void pointer(Pointer what, int32_t flags, int32_t x, int32_t y)
    {
        if (ownsWindow()) {
            if (!window_)
                return;
            // Each coordinate is cut to 16 bits: -10 becomes 0xFFF6, which a window procedure
            // reading signed coordinates gets back as -10.
            const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
            const UINT message = what == Pointer::Down ? WM_LBUTTONDOWN : what == Pointer::Up ? WM_LBUTTONUP : WM_MOUSEMOVE;
            // Enter and leave send no message to a window; for them only the queue is pumped.
            if (what != Pointer::Enter && what != Pointer::Leave)
                SendMessageW(window_, message, static_cast<WPARAM>(flags), at);
            pumpWindowMessages();
        } else {
            abi::IPmGraphicsComposited* c = panel_->composited();
            switch (what) {
            case Pointer::Enter: c->pointerEntered(); break;
            case Pointer::Down: c->pointerDown(flags, {x, y}); break;
            case Pointer::Move: c->pointerMoved(flags, {x, y}); break;
            case Pointer::Up: c->pointerUp(flags, {x, y}); break;
            case Pointer::Leave: c->pointerLeft(); break;
            }
        }
        sends_.check();
    }
    // Whether the panel holds the pointer capture now, and how often it took and gave it.
    bool holdsCapture() const { return ownsWindow() ? window_ && GetCapture() == window_ : captured_; }
    int captures() const { return captures_; }
    int releases() const { return releases_; }

    // The last release, with the window still open when it was not closed: the window must go
    // with the panel, or its messages would reach a destroyed object.
    void release()
    {
        context_.step("last release");
        // The handle is kept before the reset so it can be checked once the panel's destructor has
        // run.
        const HWND window = window_;
        panel_.reset();
        window_ = nullptr;
        if (window && IsWindow(window)) {
            context_.fail("released with its window open, the panel left the window behind (destroy it in the "
                          "destructor, or its messages reach a destroyed panel)");
            // The host destroys the leftover window itself so that no message reaches the released
            // panel afterwards.
            DestroyWindow(window);
        }
        pumpWindowMessages();
    }

private:
    const Subject& subject_;
    TestContext& context_;
    // Declared before services_ and sends_, which take it at construction, so it is built first
    // and destroyed last, after every other member that refers to it.
    GuiHost host_;
    WindowsGuiServices services_{host_};
    PanelSends sends_{subject_, context_, host_};
    std::optional<HostWindow> parent_; // outlives the panel's window
    // Declared after the host, services and parent window, so the panel is destroyed first while
    // all of them still exist.
    std::unique_ptr<WindowBasedPanel> panel_;
    HWND window_ = nullptr;
    // Capture state of a composited panel as the callback tracks it; a windowed panel's capture is
    // read from GetCapture instead.
    bool captured_ = false;
    int captures_ = 0;
    int releases_ = 0;
};

void pinsTest(const ModuleLibrary& library, const Subject& subject, TestContext& context)
{
    // A checking build stops on values that disagree with its pins, so for it the test ends after
    // the pin rounds; an optimised build is then laid out, opened and painted to show it still
    // works after the values of wrong sizes.
    const bool checking = isCheckingBuild(library);
    auto random = randomFor(subject, context, "panel.pins");
    CheckedWindowPanel checked(library, subject, context);
    const std::string note = runPinRounds(checked.panel(), subject, context, random, checking, checked.sends());
    if (!checking) {
        checked.deliverDefaults();
        checked.layOut();
        checked.openWindow();
        checked.paint("after values of wrong sizes");
        checked.closeWindow();
    }
    context.note(note);
}

void layoutTest(const ModuleLibrary& library, const Subject& subject, TestContext& context)
{
    CheckedWindowPanel checked(library, subject, context);
    // Three available sizes: narrow and tall, wide and short, and none at all; each must give a
    // measure with no negative side.
    for (const abi::IntSize available : {abi::IntSize{10, 500}, abi::IntSize{250, 80}, abi::IntSize{0, 0}}) {
        context.step("measure " + std::to_string(available.width) + " x " + std::to_string(available.height));
        const auto desired = checked.panel().measure(available);
        if (!desired)
            context.fail("measure failed");
        else if (desired->width < 0 || desired->height < 0)
            context.fail("measure answered " + std::to_string(desired->width) + " x " + std::to_string(desired->height));
    }
    // The sizes above are only measured; a single arrange at 100 x 60 follows.
    checked.layOut();
    checked.sends().check();
    context.note(std::string(checked.base()) + ": measure and arrange answer 0");
}

void renderTest(const ModuleLibrary& library, const Subject& subject, TestContext& context)
{
    auto random = randomFor(subject, context, "panel.render");
    CheckedWindowPanel checked(library, subject, context);
    checked.deliverDefaults();
    checked.layOut();
    checked.openWindow();
    checked.paint("with the described defaults");
    // Starts at 1 for the paint with defaults, and each sample adds one: a single int pin's five
    // samples give 6 paints.
    int paints = 1;
    for (const PinDescription& pin : subject.plugin->pins)
        for (const std::vector<uint8_t>& value : sampleValues(pin, random)) {
            context.step(valueText(pin, value) + " to " + pinLabel(subject, pin.index));
            // Each sample is delivered and painted at once, so a paint failure names the value
            // delivered just before it.
            checked.panel().deliver(pin.index, value);
            checked.paint("after " + valueText(pin, value) + " to " + pinLabel(subject, pin.index));
            ++paints;
        }
    checked.closeWindow();
    context.note(std::string(checked.base()) + ": " + std::to_string(paints) + " paints" +
                 (checked.ownsWindow() ? ", the window opened at the arranged size and closed" : ""));
}

void pointerTest(const ModuleLibrary& library, const Subject& subject, TestContext& context)
{
    auto random = randomFor(subject, context, "panel.pointer");
    CheckedWindowPanel checked(library, subject, context);
    checked.deliverDefaults();
    checked.layOut();
    checked.openWindow();
    checked.paint("before the pointer");
    // A window's messages carry its button and key state (MK_*); a composited panel gets the
    // flags drawing panels get.
    const bool window = checked.ownsWindow();
    // The three flag sets are the button alone and the button with each of two modifier flags, in
    // the encoding this kind of panel receives.
    const int32_t down = window ? MK_LBUTTON : 0x10;
    const int32_t flagSets[] = {down, down | (window ? MK_SHIFT : 0x10000), down | (window ? MK_CONTROL : 0x40000)};
    // Positions reach 10 pixels past each edge, -10 to 110 across and -10 to 70 down, so some
    // events fall outside the panel.
    std::uniform_int_distribution<int32_t> x(-10, kWidth + 10), y(-10, kHeight + 10);
    using Pointer = CheckedWindowPanel::Pointer;
    const int sequences = 25;
    for (int s = 0; s < sequences; ++s) {
        const int32_t flags = flagSets[std::uniform_int_distribution<int>(0, 2)(random)];
        const std::string which = "pointer sequence " + std::to_string(s) + " (flags " + hex(static_cast<uint32_t>(flags)) +
                                  ", seed " + std::to_string(context.seed()) + ")";
        context.step(which + ": down");
        checked.pointer(Pointer::Enter, 0, 0, 0);
        checked.pointer(Pointer::Down, flags, x(random), y(random));
        // Each sequence has 0 to 5 moves, drawn from the same generator, so a seed repeats the
        // whole series of events.
        const int moves = std::uniform_int_distribution<int>(0, 5)(random);
        for (int m = 0; m < moves; ++m) {
            context.step(which + ": move " + std::to_string(m));
            checked.pointer(Pointer::Move, flags, x(random), y(random));
        }
        context.step(which + ": up");
        // The up event keeps the modifiers but drops the button flag: MK_LBUTTON | MK_SHIFT goes
        // up as MK_SHIFT.
        checked.pointer(Pointer::Up, flags & ~down, x(random), y(random));
        // The capture is checked after each up and before the leave, so a held capture is tied to
        // the sequence that left it.
        if (checked.holdsCapture())
            checked.sends().report("capture-held", "the pointer capture is still held after the button went up (" + which + ")");
        checked.pointer(Pointer::Leave, 0, 0, 0);
        checked.paint("after " + which);
    }
    checked.closeWindow();
    // Only a composited panel's captures are counted, through slots 3 and 5; the test fails when
    // takes exceed gives.
    if (!window && checked.captures() > checked.releases())
        context.fail("the capture was taken " + std::to_string(checked.captures()) + " times and given back " +
                     std::to_string(checked.releases()) + " times: it is not balanced");
    context.note(std::string(checked.base()) + ": " + std::to_string(sequences) +
                 " pointer sequences, the capture given back by each button-up");
}

void extensionsTest(const ModuleLibrary& library, const Subject& subject, TestContext& context)
{
    CheckedWindowPanel checked(library, subject, context);
    abi::IMpUserInterface* ui = checked.panel().ui();
    const int32_t data = 0;
    context.step("IMpUserInterface extension slots 6 to 8");
    // A braced initializer evaluates its elements in order, so slots 6, 7 and 8 are called in that
    // order before any result is checked.
    const struct {
        const char* name;
        int32_t result;
    } slots[] = {{"IMpUserInterface slot 6", ui->extension6(0, 4, &data)},
                 {"IMpUserInterface slot 7", ui->extension7()},
                 {"IMpUserInterface slot 8", ui->extension8(3)}};
    for (const auto& slot : slots)
        if (slot.result != abi::kOk)
            context.fail(std::string(slot.name) + " answered " + std::to_string(slot.result) +
                         ": expected 0, the first generation's default");
    checked.sends().check();
    context.note("3 extension slots answer 0");
}

// Every reference taken on the host's services is given back by the last release, except the
// plain links the bases keep: one per service they asked for and got (the GUI services'
// legacy part, and the window panels' services), which they never release.
void hostReferencesTest(const ModuleLibrary& library, const Subject& subject, TestContext& context)
{
    int kept = 0;
    int32_t references = 0;
    {
        // The inner scope destroys the CheckedWindowPanel before the counts are judged; the counts
        // themselves are read inside it, after release().
        CheckedWindowPanel checked(library, subject, context);
        checked.deliverDefaults();
        checked.layOut();
        checked.openWindow();
        checked.paint("with the described defaults");
        // Released with its window open, as a host closing a patch may do.
        checked.release();
        // Each query of one of the four link interfaces allows one kept reference, so a service
        // asked for twice allows two.
        for (const abi::Guid& iid : checked.host().queries())
            for (const abi::Guid& link : {abi::kIMpHostGuiLegacy, abi::kIMpHostWinGdi, abi::kIPmHostWindowsGfx,
                                          abi::kIPmHostComposited})
                if (std::memcmp(&iid, &link, sizeof iid) == 0)
                    ++kept;
        references = checked.host().references();
    }
    // With two link queries, three remaining references fail and two or fewer pass; a negative
    // count means more releases than references taken.
    if (references > kept)
        context.fail("after its last release the panel still holds " + std::to_string(references) +
                     " references to the host's services (" + std::to_string(kept) + " plain links are allowed)");
    if (references < 0)
        context.fail("the panel released the host's services " + std::to_string(-references) +
                     " times more than it took references");
    context.note("host references given back (" + std::to_string(references) + " plain links kept); the window "
                 "closed with the panel");
}

} // namespace

void runWindowPanelTest(const char* test, const ModuleLibrary& library, const Subject& subject, TestContext& context)
{
    const std::string name = test;
    // An unknown name skips rather than fails, and the message carries the name.
    if (name == "panel.pins")
        pinsTest(library, subject, context);
    else if (name == "panel.layout")
        layoutTest(library, subject, context);
    else if (name == "panel.render")
        renderTest(library, subject, context);
    else if (name == "panel.pointer")
        pointerTest(library, subject, context);
    else if (name == "panel.extensions")
        extensionsTest(library, subject, context);
    else if (name == "class.host-references")
        hostReferencesTest(library, subject, context);
    else
        context.skip(name + ": no such test of a first-generation panel");
}

} // namespace pmhost::validate
