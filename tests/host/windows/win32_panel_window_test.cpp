// Panels of a patch in the live host's Win32 windows, on a virtual X display (Wine): one test
// panel of each kind (a drawing panel, one on each window base, a composited one) is drawn in its
// window and answers the pointer, which the test moves and presses through the system's input
// (SendInput), as a user's mouse would; capture and hovering reach the panel.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "core/host_error.h"
#include "engine/panel_side.h"
#include "gui/gui_windows_host.h"
#include "gui/window_based_panel.h"
#include "windows/win32_panel_window.h"
#include "module_paths.h"
#include "patch/patch_reader.h"

namespace {

using namespace std::chrono_literals;

// The deck's report pins (deck/PanelDeck.xml).
enum Pin { kPressed = 0, kHovered = 1, kFlags = 2, kX = 3, kY = 4, kCaptured = 5, kLit = 6 };

// What the deck's panels paint (deck/panel_deck_module.cpp), and the window's background.
constexpr COLORREF kIdle = RGB(0x00, 0x00, 0xC0);
constexpr COLORREF kPressedColour = RGB(0xFF, 0xFF, 0x00);
constexpr COLORREF kBackground = RGB(0xEC, 0xEC, 0xEC);

struct Deck {
    const char* identifier;
    bool ownWindow; // a window base: the panel's own child window takes the pointer
    bool drawing;   // drawn through the host's drawing context
};

std::string patchText(const Deck& d)
{
    return std::string("[modules]\ndeck = \"PanelDeck.pmx\"\n\n[[instance]]\nname = \"panel\"\nmodule = \"deck\"\n"
                       "kind = \"panel\"\nclass = \"") +
           d.identifier + "\"\nsize = [120, 80]\n";
}

bool closeTo(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// Input as the system's mouse and keyboard give it.
void sendMouse(DWORD flags, int screenX = 0, int screenY = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    if (flags & MOUSEEVENTF_MOVE) {
        const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        input.mi.dx = static_cast<LONG>((screenX * 65536LL + width - 1) / width);
        input.mi.dy = static_cast<LONG>((screenY * 65536LL + height - 1) / height);
        flags |= MOUSEEVENTF_ABSOLUTE;
    }
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

void sendKey(WORD key, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

class PanelWindowOnWine : public testing::TestWithParam<Deck> {
protected:
    void SetUp() override
    {
        sendMouse(MOUSEEVENTF_MOVE, 600, 500); // well away from the window
        patch = std::make_unique<pmhost::Patch>(pmhost::parsePatch(patchText(GetParam()), "deck.toml", "test_modules"));
        panels = std::make_unique<pmhost::PanelSide>(*patch, toProcessors, toPanels);
        window = std::make_unique<pmhost::Win32PanelWindow>(*panels, 0, 40, 40, 120, 80, "deck");
        ASSERT_TRUE(pumpUntil([&] { return window->paints() > 0; }));
        EXPECT_EQ(window->panelWindow() != nullptr, GetParam().ownWindow);
    }
    void TearDown() override
    {
        sendMouse(MOUSEEVENTF_LEFTUP);
        window.reset();
        pmhost::pumpWindowMessages();
    }

    // The live run's turn: messages, what the panel asked, painting; then what it sent.
    void turn()
    {
        pmhost::pumpPanelWindows(10);
        panels->deliverFromProcessors();
        window->collect();
        window->paintIfNeeded();
        pmhost::CrossingValue v;
        while (toProcessors.pop(v)) {
            float value = NAN;
            if (v.size == 1)
                value = v.bytes[0] ? 1.0f : 0.0f;
            else if (v.size == 4)
                std::memcpy(&value, v.bytes.data(), 4);
            sent.emplace_back(v.from.pin, value);
        }
    }
    template <typename Condition>
    bool pumpUntil(Condition condition, std::chrono::milliseconds timeout = 3s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            turn();
            if (condition())
                return true;
        }
        return condition();
    }
    bool sends(int pin, float value, float tolerance = 0.0f)
    {
        return pumpUntil([&] {
            for (const auto& [p, v] : sent)
                if (p == pin && std::fabs(v - value) <= tolerance)
                    return true;
            return false;
        });
    }
    // The last value the panel sent on `pin` (NaN for none).
    float last(int pin) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->first == pin)
                return it->second;
        return NAN;
    }
    std::string sentText() const
    {
        std::string text;
        for (const auto& [p, v] : sent)
            text += std::to_string(p) + "=" + std::to_string(v) + " ";
        return text;
    }

    POINT onScreen(int x, int y) const
    {
        POINT p{x, y};
        ClientToScreen(window->window(), &p);
        return p;
    }
    void pointerTo(int x, int y)
    {
        const POINT p = onScreen(x, y);
        sendMouse(MOUSEEVENTF_MOVE, p.x, p.y);
    }
    // What the screen shows at (x, y) of the window's client area.
    COLORREF shown(int x, int y) const
    {
        const POINT p = onScreen(x, y);
        HDC screen = GetDC(nullptr);
        const COLORREF c = GetPixel(screen, p.x, p.y);
        ReleaseDC(nullptr, screen);
        return c;
    }
    bool shows(int x, int y, COLORREF colour, int tolerance = 2)
    {
        return pumpUntil([&] { return closeTo(shown(x, y), colour, tolerance); });
    }

    pmhost::PlainValueQueue toProcessors, toPanels;
    std::unique_ptr<pmhost::Patch> patch;
    std::unique_ptr<pmhost::PanelSide> panels;
    std::unique_ptr<pmhost::Win32PanelWindow> window;
    std::vector<std::pair<int, float>> sent;
};

// Where a press lands: on the drawing panel's disc, or anywhere on the others.
POINT pressPoint(const Deck& d)
{
    return d.drawing ? POINT{30, 30} : POINT{60, 40};
}

TEST_P(PanelWindowOnWine, PanelIsDrawnInItsWindow)
{
    if (GetParam().drawing) {
        EXPECT_TRUE(shows(30, 30, RGB(255, 0, 0))) << std::hex << shown(30, 30);
        EXPECT_TRUE(shows(90, 25, RGB(0, 0, 255))) << std::hex << shown(90, 25);
        EXPECT_TRUE(shows(5, 5, kBackground)) << std::hex << shown(5, 5);
    } else {
        for (const POINT p : {POINT{2, 2}, POINT{60, 40}, POINT{117, 77}})
            EXPECT_TRUE(shows(p.x, p.y, kIdle)) << p.x << "," << p.y << ": " << std::hex << shown(p.x, p.y);
    }
}

TEST_P(PanelWindowOnWine, PressCapturesThePointerUntilTheReleaseOutside)
{
    const Deck& d = GetParam();
    const POINT at = pressPoint(d);
    pointerTo(at.x, at.y);
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(sends(kPressed, 1)) << sentText();
    EXPECT_TRUE(sends(kCaptured, 1)) << "the panel holds the capture: " << sentText();
    // Drawing and composited panels get the host's flags; a window of the panel's own gets the
    // system's (MK_LBUTTON).
    EXPECT_EQ(last(kFlags), d.ownWindow ? float(MK_LBUTTON) : float(0x10010));
    EXPECT_NEAR(last(kX), at.x, 1);
    EXPECT_NEAR(last(kY), at.y, 1);
    EXPECT_TRUE(shows(at.x, at.y, kPressedColour)) << "the pressed panel is repainted: " << std::hex << shown(at.x, at.y);

    // Dragged out of the window, the pointer still reaches the panel.
    pointerTo(60, 150);
    EXPECT_TRUE(sends(kY, 150, 1)) << sentText();
    if (!d.ownWindow) {
        EXPECT_EQ(last(kFlags), float(0x10000)) << "a plain drag";
    }
    sendMouse(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(sends(kPressed, 0)) << sentText();
    EXPECT_TRUE(sends(kCaptured, 0)) << sentText();
    EXPECT_EQ(GetCapture(), nullptr);
    if (!d.ownWindow) {
        EXPECT_TRUE(sends(kHovered, 0)) << "letting go outside ends hovering: " << sentText();
    }
    EXPECT_TRUE(shows(at.x, at.y, d.drawing ? RGB(255, 0, 0) : kIdle));
}

TEST_P(PanelWindowOnWine, AValueFromElsewhereRepaintsThePanel)
{
    const POINT at = pressPoint(GetParam());
    ASSERT_TRUE(shows(at.x, at.y, GetParam().drawing ? RGB(255, 0, 0) : kIdle));
    pmhost::CrossingValue lit;
    lit.to = {0, kLit};
    lit.size = 1;
    lit.bytes[0] = 1;
    ASSERT_TRUE(toPanels.push(lit));
    EXPECT_TRUE(shows(at.x, at.y, kPressedColour)) << std::hex << shown(at.x, at.y);
}

TEST_P(PanelWindowOnWine, HoveringFollowsThePointer)
{
    pointerTo(60, 40);
    ASSERT_TRUE(sends(kHovered, 1)) << sentText();
    EXPECT_NEAR(last(kX), 60, 1);
    if (GetParam().ownWindow)
        return; // such a panel only sees the pointer move
    sendMouse(MOUSEEVENTF_MOVE, 600, 500);
    EXPECT_TRUE(sends(kHovered, 0)) << sentText();
}

// The panels that get the host's flags (a window of the panel's own gets the system's).
class HostFlags : public PanelWindowOnWine {};

TEST_P(HostFlags, ShiftAndControlAskForTheFineDragAndTheFinerStep)
{
    const POINT at = pressPoint(GetParam());
    pointerTo(at.x, at.y);
    sendKey(VK_SHIFT, true);
    sendKey(VK_CONTROL, true);
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    const bool pressed = sends(kPressed, 1);
    sendMouse(MOUSEEVENTF_LEFTUP);
    sendKey(VK_CONTROL, false);
    sendKey(VK_SHIFT, false);
    ASSERT_TRUE(pressed) << sentText();
    EXPECT_TRUE(sends(kFlags, float(0x10 | 0x40000 | 0x20000))) << sentText();
    EXPECT_TRUE(sends(kPressed, 0));
}

TEST_P(PanelWindowOnWine, ClosingTheWindowHidesItAndSaysSo)
{
    const HWND own = window->panelWindow();
    EXPECT_FALSE(window->closed());
    PostMessageW(window->window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return window->closed(); }));
    EXPECT_FALSE(IsWindowVisible(window->window()));
    window.reset();
    if (own) {
        EXPECT_FALSE(IsWindow(own)) << "the panel's own window goes with the host's";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, PanelWindowOnWine,
                         testing::Values(Deck{"Shapes", false, true}, Deck{"GdiWindow", true, false},
                                         Deck{"PmGdiWindow", true, false}, Deck{"Composited", false, false}),
                         [](const testing::TestParamInfo<Deck>& info) { return std::string(info.param.identifier); });
INSTANTIATE_TEST_SUITE_P(DrawnByTheHost, HostFlags,
                         testing::Values(Deck{"Shapes", false, true}, Deck{"Composited", false, false}),
                         [](const testing::TestParamInfo<Deck>& info) { return std::string(info.param.identifier); });

// The host hosts first-generation panels on a window base only, and says why it refuses others.
TEST(WindowBasedPanelCreation, PanelsTheHostCannotShowAreRefusedWithTheirReason)
{
    auto lib = pmhost::ModuleLibrary::load(pmtest::testModule("WinKit"));
    EXPECT_TRUE(pmhost::WindowBasedPanel::isFirstGeneration(*lib, u"Composited"));
    EXPECT_FALSE(pmhost::WindowBasedPanel::isFirstGeneration(*lib, u"NoSuchClass"));
    auto deck = pmhost::ModuleLibrary::load(pmtest::testModule("PanelDeck"));
    EXPECT_FALSE(pmhost::WindowBasedPanel::isFirstGeneration(*deck, u"Shapes")) << "a drawing panel";

    struct Case {
        const char16_t* identifier;
        pmhost::WindowsGuiOffers offers;
        const char* reason;
    };
    const Case cases[] = {
        {u"Plain", {}, "on no window-based base"},
        {u"WinGdi", {false, true, true}, "failed to create with the host attached (result -1)"},
        {u"Composited", {true, true, false}, "failed to create with the host attached (result -1)"},
        {u"NoSuchClass", {}, "is not registered"},
    };
    for (const Case& c : cases) {
        pmhost::GuiHost host;
        pmhost::WindowsGuiServices services(host, c.offers);
        try {
            pmhost::WindowBasedPanel::create(*lib, c.identifier, host);
            ADD_FAILURE() << pmhost::narrow(c.identifier) << " was taken";
        } catch (const pmhost::HostError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.reason));
            EXPECT_THAT(e.what(), testing::HasSubstr(pmhost::narrow(c.identifier)));
        }
    }
}

} // namespace
