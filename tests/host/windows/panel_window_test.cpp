// Orbelle's panel in a window of its own on a virtual X display of the test's own: the user's
// pointer (through XTEST) presses it, the window shows it, values from elsewhere light it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "engine/panel_side.h"
#include "patch/patch_reader.h"
#include "windows/panel_display.h"
#include "windows/panel_window.h"
#include "render_support.h"
#include "x_server.h"
// Xlib's macros (Bool, None, ...) last, after every header that might use those words.
#include "x_window_tools.h"

namespace {

using namespace std::chrono_literals;
using pmtest::IsOpaqueNear;

constexpr int kLit = 15;

// An Orbelle panel and its processor, joined by the links of the module's description.
constexpr const char* kPatch = R"(
[modules]
orbelle = "Orbelle.pmx"

[[instance]]
name = "button"
module = "orbelle"
kind = "panel"
size = [100, 60]

[[instance]]
name = "gate"
module = "orbelle"
kind = "processor"
)";

class PanelWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        display = std::make_unique<pmhost::PanelDisplay>(server.name());
        window = std::make_unique<pmhost::PanelWindow>(*display, panels, 0, 10, 10, 100, 60, "Orbelle");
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

    // The values the panel sent towards the processor, as "pin=bool".
    std::vector<std::string> sent()
    {
        pmhost::CrossingValue v;
        while (toProcessors.pop(v))
            if (v.size == 1 && v.to.instance >= 0)
                sentValues.push_back(patch.pinName(v.from) + "->" + patch.pinName(v.to) + "=" +
                                     (v.bytes[0] ? "true" : "false"));
        return sentValues;
    }
    bool hasSent(const std::string& value) { return testing::Value(sent(), testing::Contains(value)); }

    pmtest::XServer server;
    std::unique_ptr<pmhost::PanelDisplay> display;
    pmhost::Patch patch = pmhost::parsePatch(kPatch, "window.toml", "modules");
    pmhost::PlainValueQueue toProcessors, toPanels;
    pmhost::PanelSide panels{patch, toProcessors, toPanels};
    std::vector<std::string> sentValues;
    std::unique_ptr<pmhost::PanelWindow> window;
};

TEST_F(PanelWindowTest, APressWithThePointerReachesTheProcessorAndShowsThePanel)
{
    auto idle = pmtest::captureWindow(server.name(), window->window());
    EXPECT_THAT(idle->pixel(50, 45), IsOpaqueNear(0xEC, 0xEC, 0xEC, 1)) << "an idle panel shows nothing";

    ASSERT_TRUE(pmtest::xdotool(server.name(), {"mousemove", "--window", windowId(), "50", "30", "mousedown", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return hasSent("button.pressed->gate.noteGate=true"); })) << testing::PrintToString(sent());
    EXPECT_TRUE(hasSent("button.active->gate.mirrorIn=true"));
    pumpUntil([] { return false; }, 200ms); // let the repaint reach the server
    auto pressed = pmtest::captureWindow(server.name(), window->window());
    pmtest::keepPng(*pressed, "live_orbelle_pressed");
    EXPECT_THAT(pressed->pixel(50, 45), IsOpaqueNear(0xFF, 0xC0, 0x40, 2));
    EXPECT_TRUE(panels.host(0).captured());

    // Dragging out of the window and letting go there: the capture keeps the release for the
    // panel, and letting go outside ends hovering (which lowers `active`).
    ASSERT_TRUE(pmtest::xdotool(server.name(), {"mousemove", "--window", windowId(), "50", "200", "mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return hasSent("button.pressed->gate.noteGate=false"); }));
    EXPECT_TRUE(hasSent("button.active->gate.mirrorIn=false"));
    EXPECT_FALSE(panels.host(0).captured());
    EXPECT_TRUE(panels.host(0).transmissions().empty()) << "records are cleared as the window goes";
}

TEST_F(PanelWindowTest, AValueFromTheProcessorLightsThePanel)
{
    pmhost::CrossingValue lit;
    lit.from = {1, 0}; // gate.mirrorOut
    lit.to = {0, kLit};
    lit.size = 1;
    lit.bytes[0] = 1;
    ASSERT_TRUE(toPanels.push(lit));
    panels.deliverFromProcessors();
    window->collect();
    pumpUntil([] { return false; }, 200ms);
    auto shown = pmtest::captureWindow(server.name(), window->window());
    pmtest::keepPng(*shown, "live_orbelle_lit");
    EXPECT_THAT(shown->pixel(50, 45), IsOpaqueNear(0xFF, 0xC0, 0x40, 2));
    EXPECT_THAT(shown->pixel(2, 2), IsOpaqueNear(0xEC, 0xEC, 0xEC, 1));
}

} // namespace
