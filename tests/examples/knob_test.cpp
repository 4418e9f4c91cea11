// The Knob panel, loaded from its built module and driven as the host drives it: drags turn
// the value by their distance (finely with Shift), a double-click sets it back to its described
// default and nothing else does, the readout names the value and its unit, and (Linux builds)
// the painted ring is lit from the minimum up to the value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "drawing/call_logging_context.h"
#include "example_kit.h"
#include "module_panel.h"
#if defined(PMHOST_HAS_CAIRO)
#include "render_support.h"
#endif

using pmtest::ExampleFile;
using pmtest::ModulePanel;

namespace {

enum KnobPin : int32_t { value, minimum, maximum, resetValue, unit, label };
constexpr int32_t kPress = 0x10, kPlainDrag = 0x10000, kFineDrag = 0x40000;

// A 100 x 140 knob from its described defaults (-24 to 24 dB, at 0): the dial's centre is at
// (50, 70), its ring between radii 38.4 and 48.
struct Knob {
    Knob() : p{ExampleFile{"Knob"}, u"Example Knob", {0, 0, 100, 140}}
    {
        EXPECT_EQ(p.deliverDescribedDefaults("Example Knob"), 0);
        p.host.clearRecords();
    }

    // The float values the knob sent since the last clearRecords.
    std::vector<float> sent() const
    {
        std::vector<float> values;
        for (const pmhost::PinTransmission& t : p.host.transmissions())
            if (auto f = t.asFloat(); f && t.pinId == value)
                values.push_back(*f);
        return values;
    }
    void click(float x, float y)
    {
        p.panel.pointerDown(kPress, {x, y});
        p.panel.pointerUp(0, {x, y});
    }
    // Presses at (50, 70), moves to each y with `flags`, lets go.
    void drag(std::initializer_list<float> ys, int32_t flags = kPlainDrag)
    {
        p.panel.pointerDown(kPress, {50, 70});
        for (float y : ys)
            p.panel.pointerMove(flags, {50, y});
        p.panel.pointerUp(0, {50, 70});
    }

    ModulePanel p;
};

TEST(KnobPanel, DragsTurnTheValueByTheirDistance)
{
    // 200 pixels turn the knob end to end (48 dB): 0.24 dB a pixel, a tenth of it with Shift.
    struct Step {
        const char* what;
        int32_t flags;
        float y;
        double expected;
    };
    const Step steps[] = {
        {"up 50 pixels", kPlainDrag, 20, 12.0},
        {"down 50 pixels, fine", kFineDrag, 70, 12.0 - 1.2},
        {"down 10 more, plain: no jump on the switch", kPlainDrag, 80, 10.8 - 2.4},
        {"far up: held at the maximum", kPlainDrag, -1000, 24.0},
        {"far down: held at the minimum", kPlainDrag, 2000, -24.0},
    };
    Knob k;
    EXPECT_EQ(k.p.panel.pointerDown(kPress, {50, 70}), 0);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        k.p.host.clearRecords();
        EXPECT_EQ(k.p.panel.pointerMove(s.flags, {50, s.y}), 0);
        const std::vector<float> sent = k.sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NEAR(sent[0], s.expected, 1e-3);
    }
    EXPECT_EQ(k.p.panel.pointerUp(0, {50, 2000}), 0);
    // Without a press, a move turns nothing and a release is refused.
    k.p.host.clearRecords();
    EXPECT_EQ(k.p.panel.pointerMove(kPlainDrag, {50, 0}), 0);
    EXPECT_EQ(k.p.panel.pointerUp(0, {50, 0}), pmhost::abi::kFail);
    EXPECT_TRUE(k.sent().empty());
}

TEST(KnobPanel, ADoubleClickResetsToTheDescribedDefaultAndNothingElseDoes)
{
    struct Case {
        const char* what;
        void (*gesture)(Knob&);
        bool resets;
        float reset;
    };
    const Case cases[] = {
        {"two clicks in one place", [](Knob& k) { k.click(50, 70), k.click(52, 71); }, true, 0.0f},
        {"one click", [](Knob& k) { k.click(50, 70); }, false, 0.0f},
        {"two clicks far apart", [](Knob& k) { k.click(50, 70), k.click(50, 90); }, false, 0.0f},
        {"a turn, then a click", [](Knob& k) { k.drag({69}), k.click(50, 70); }, false, 0.0f},
        {"a default of its own",
         [](Knob& k) {
             k.p.panel.deliverFloat(resetValue, -6.0f);
             k.click(50, 70), k.click(50, 70);
         },
         true, -6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Knob k;
        k.drag({20}); // to +12 dB
        k.p.host.clearRecords();
        c.gesture(k);
        const std::vector<float> sent = k.sent();
        const float reset = c.reset;
        if (c.resets) {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back(), reset);
        } else {
            EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [&](float v) { return v == reset; }));
        }
    }
}

TEST(KnobPanel, TheReadoutShowsTheValueInItsUnit)
{
    struct Case {
        float value;
        const char16_t* unit;
        const char* shown;
    };
    const Case cases[] = {{12.0f, u"dB", "\"+12.0 dB\""}, {-3.25f, u"dB", "\"-3.2 dB\""}, {0.0f, u"%", "\"0.0 %\""}};
    for (const Case& c : cases) {
        Knob k;
        k.p.panel.deliverText(unit, c.unit);
        k.p.panel.deliverFloat(value, c.value);
        pmhost::CallLoggingContext context;
        EXPECT_EQ(k.p.panel.render(context.object()), 0);
        const std::vector<std::string> lines = context.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(c.shown) != std::string::npos; }))
            << c.shown;
        EXPECT_EQ(context.liveObjects(), 0);
    }
}

#if defined(PMHOST_HAS_CAIRO)
using pmtest::IsOpaqueNear;

TEST(KnobPanel, PaintsTheRingLitFromTheMinimumToThePointer)
{
    // The ring's middle (radius 43) at an angle clockwise from straight up; the minimum lies at
    // -135 degrees, the maximum at +135.
    const auto ring = [](double degrees) {
        const double a = degrees * 3.14159265358979 / 180.0;
        return std::pair<int, int>(static_cast<int>(std::lround(50 + 43 * std::sin(a))),
                                   static_cast<int>(std::lround(70 - 43 * std::cos(a))));
    };
    const uint32_t lit = 0x40A0E0, unlit = 0x404850, pointer = 0xF0F0F0, cap = 0x50565E;
    struct Case {
        const char* what;
        void (*gesture)(Knob&);
        double pointerDegrees;
        std::vector<std::pair<double, uint32_t>> ringPixels;
    };
    const Case cases[] = {
        {"at its default, 0 dB: lit to the top", [](Knob&) {}, 0.0, {{-120, lit}, {-10, lit}, {10, unlit}, {120, unlit}}},
        {"turned up 50 pixels, +12 dB", [](Knob& k) { k.drag({20}); }, 67.5, {{-120, lit}, {60, lit}, {75, unlit}}},
        {"turned up, then double-clicked", [](Knob& k) { k.drag({20}), k.click(50, 70), k.click(50, 70); }, 0.0,
         {{-10, lit}, {10, unlit}, {60, unlit}}},
        {"turned fully down", [](Knob& k) { k.drag({1000}); }, -135.0, {{-120, unlit}, {0, unlit}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Knob k;
        c.gesture(k);
        pmhost::CairoContext image(100, 140);
        EXPECT_EQ(k.p.panel.render(image.object()), 0);
        EXPECT_EQ(image.liveObjects(), 0);
        pmtest::keepPng(image, "knob_" + std::to_string(static_cast<int>(c.pointerDegrees)));
        for (const auto& [degrees, colour] : c.ringPixels) {
            const auto [x, y] = ring(degrees);
            EXPECT_THAT(image.pixel(x, y), IsOpaqueNear(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF, 2))
                << degrees << " degrees";
        }
        // The pointer from the cap's middle out, and the cap beside it.
        const double a = c.pointerDegrees * 3.14159265358979 / 180.0;
        const int px = static_cast<int>(std::lround(50 + 22 * std::sin(a))), py = static_cast<int>(std::lround(70 - 22 * std::cos(a)));
        EXPECT_THAT(image.pixel(px, py), IsOpaqueNear(pointer >> 16, (pointer >> 8) & 0xFF, pointer & 0xFF, 2));
        const double b = a + 0.6;
        const int cx = static_cast<int>(std::lround(50 + 22 * std::sin(b))), cy = static_cast<int>(std::lround(70 - 22 * std::cos(b)));
        EXPECT_THAT(image.pixel(cx, cy), IsOpaqueNear(cap >> 16, (cap >> 8) & 0xFF, cap & 0xFF, 2));
    }
}
#endif

} // namespace
