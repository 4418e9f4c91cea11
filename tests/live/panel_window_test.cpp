// Orbelle's panel in a window of its own on a virtual X display of the test's own: the user's
// pointer (through XTEST) presses it, the window shows it, values from elsewhere light it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "live/panel_display.h"
#include "live/panel_window.h"
#include "module_panel.h"
#include "render_support.h"
#include "x_server.h"
// Xlib's macros (Bool, None, ...) last, after every header that might use those words.
#include "x_window_tools.h"

namespace {

using namespace std::chrono_literals;
using pmtest::IsOpaqueNear;

constexpr int kPressed = 6, kHover = 7, kLit = 15, kActive = 16;

struct SentValue {
    int panel;
    int32_t pin;
    std::vector<uint8_t> bytes;
};

class Recorder : public pmhost::PanelOutput {
public:
    void panelSent(int panelIndex, const pmhost::PinTransmission& value) override
    {
        sent.push_back({panelIndex, value.pinId, value.bytes});
    }
    // The last bool this pin sent, if any.
    std::optional<bool> lastBool(int32_t pin) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->pin == pin && it->bytes.size() == 1)
                return it->bytes[0] != 0;
        return std::nullopt;
    }
    std::vector<SentValue> sent;
};

class PanelWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        display = std::make_unique<pmhost::PanelDisplay>(server.name());
        ASSERT_EQ(orbelle.deliverDescribedDefaults("Orbelle"), pmhost::abi::kOk);
        window = std::make_unique<pmhost::PanelWindow>(*display, orbelle.panel, orbelle.host, 3, 100, 60,
                                                       "Orbelle", recorder);
        pumpUntil([&] { return window->paints() > 0; });
    }

    // Runs the window's event loop until `condition` holds (or `timeout` passes).
    template <typename Condition>
    bool pumpUntil(Condition condition, std::chrono::milliseconds timeout = 2s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(display->display()) > 0) {
                XEvent event;
                XNextEvent(display->display(), &event);
                window->handle(event);
            }
            window->paintIfNeeded();
            if (condition())
                return true;
            display->waitForEvents(10);
        }
        return condition();
    }

    std::string windowId() const { return std::to_string(window->window()); }

    pmtest::XServer server;
    std::unique_ptr<pmhost::PanelDisplay> display;
    pmtest::ModulePanel orbelle{"Orbelle", u"Orbelle", {0, 0, 100, 60}};
    Recorder recorder;
    std::unique_ptr<pmhost::PanelWindow> window;
};

TEST_F(PanelWindowTest, APressWithThePointerRaisesThePanelsPinsAndShowsIt)
{
    auto idle = pmtest::captureWindow(server.name(), window->window());
    EXPECT_THAT(idle->pixel(50, 45), IsOpaqueNear(0xEC, 0xEC, 0xEC, 1)) << "an idle panel shows nothing";

    ASSERT_TRUE(pmtest::xdotool(server.name(), {"mousemove", "--window", windowId(), "50", "30", "mousedown", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return recorder.lastBool(kPressed) == true; }));
    EXPECT_EQ(recorder.lastBool(kHover), true);
    EXPECT_EQ(recorder.lastBool(kActive), true);
    EXPECT_EQ(recorder.sent.front().panel, 3);
    pumpUntil([] { return false; }, 200ms); // let the repaint reach the server
    auto pressed = pmtest::captureWindow(server.name(), window->window());
    pmtest::keepPng(*pressed, "live_orbelle_pressed");
    EXPECT_THAT(pressed->pixel(50, 45), IsOpaqueNear(0xFF, 0xC0, 0x40, 2));

    // Dragging out of the window and letting go there: the capture keeps the release for
    // the panel; leaving lowers the hover.
    ASSERT_TRUE(pmtest::xdotool(server.name(), {"mousemove", "--window", windowId(), "50", "200", "mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return recorder.lastBool(kPressed) == false; }));
    EXPECT_EQ(recorder.lastBool(kHover), false);
    EXPECT_EQ(recorder.lastBool(kActive), false);
}

TEST_F(PanelWindowTest, AValueFromElsewhereLightsThePanel)
{
    const uint8_t on = 1;
    window->deliver(kLit, &on, 1);
    pumpUntil([] { return false; }, 200ms);
    auto lit = pmtest::captureWindow(server.name(), window->window());
    pmtest::keepPng(*lit, "live_orbelle_lit");
    EXPECT_THAT(lit->pixel(50, 45), IsOpaqueNear(0xFF, 0xC0, 0x40, 2));
    EXPECT_THAT(lit->pixel(2, 2), IsOpaqueNear(0xEC, 0xEC, 0xEC, 1));
}

} // namespace
