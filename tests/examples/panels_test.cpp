// The Fader and Meter panels, loaded from their built modules, driven as the host drives them
// and (Linux builds) painted by the rendering context: a few pixels show where the fader and
// the meter's bar stand; the fader's drags send the values the distance gives; the level
// follower feeds the meter at a bounded rate.

#include <gtest/gtest.h>

#include <cstring>

#include "example_kit.h"
#include "module_panel.h"
#if defined(PMHOST_HAS_CAIRO)
#include "render_support.h"
#endif

using pmtest::ExampleFile;
using pmtest::ModulePanel;

namespace {

enum FaderPin : int32_t { value, minimum, maximum, unit, label };
constexpr int32_t kPress = 0x10, kPlainDrag = 0x10000, kFineDrag = 0x40000;

std::vector<float> sentFloats(const pmhost::GuiHost& host)
{
    std::vector<float> values;
    for (const pmhost::PinTransmission& t : host.transmissions())
        if (auto f = t.asFloat(); f && t.pinId == value)
            values.push_back(*f);
    return values;
}

TEST(FaderPanel, PlainAndFineDragsMoveTheValueByTheDistance)
{
    // A 60 x 200 panel: the track runs from y 20.8 to 179.2 (158.4 pixels for 66 dB).
    ModulePanel p{ExampleFile{"Fader"}, u"Example Fader", {0, 0, 60, 200}};
    ASSERT_EQ(p.deliverDescribedDefaults("Example Fader"), 0);
    const double perPixel = 66.0 / 158.4;
    struct Step {
        const char* what;
        int32_t flags;
        float y;
        double expected;
    };
    const Step steps[] = {
        {"up 10 pixels", kPlainDrag, 90, 10 * perPixel},
        {"down 20 pixels, fine", kFineDrag, 110, 10 * perPixel - 2 * perPixel},
        {"far up: held at the maximum", kPlainDrag, -500, 6.0},
        {"far down: held at the minimum", kPlainDrag, 1000, -60.0},
    };
    EXPECT_EQ(p.panel.pointerDown(kPress, {30, 100}), 0);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        p.host.clearRecords();
        EXPECT_EQ(p.panel.pointerMove(s.flags, {30, s.y}), 0);
        const std::vector<float> sent = sentFloats(p.host);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NEAR(sent[0], s.expected, 1e-3);
    }
    EXPECT_EQ(p.panel.pointerUp(0, {30, 1000}), 0);
    // Moves without a press change nothing.
    p.host.clearRecords();
    EXPECT_EQ(p.panel.pointerMove(kPlainDrag, {30, 10}), 0);
    EXPECT_TRUE(sentFloats(p.host).empty());
}

TEST(LevelFollower, FeedsTheMeterAtMostTheUpdateRateWithThePeak)
{
    pmtest::Example meter("Meter");
    auto runner = meter.run();
    runner->queueFloat(0, meter.pin("updatesPerSecond"), 20.0f);
    // Half a second of a 0.5 sine, then half a second of silence (300 ms release: 60 dB down).
    std::vector<std::pair<int64_t, float>> sent;
    const auto in = meter.pin("audioIn");
    for (int b = 0; b < 750; ++b) {
        auto buffer = runner->buffer(in);
        for (int i = 0; i < 64; ++i) {
            const int64_t n = b * 64 + i;
            buffer[static_cast<size_t>(i)] = n < 24000 ? static_cast<float>(0.5 * std::sin(n * 0.0576)) : 0.0f;
        }
        runner->runBlock(64);
    }
    for (const pmhost::PinValueRecord& r : runner->sent().pinValues()) {
        if (r.pin != meter.pin("level") || r.bytes.size() != 4)
            continue;
        float v;
        std::memcpy(&v, r.bytes.data(), 4);
        sent.emplace_back(r.block * 64 + r.offset, v);
    }
    // 48000 samples at 20 a second: at most 20, one each 2400 samples.
    ASSERT_GE(sent.size(), 15u);
    EXPECT_LE(sent.size(), 21u);
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].first - sent[i - 1].first, 2400);
    // The peak of the sine while it plays; 60 dB down 300 ms after it stops.
    for (const auto& [sample, level] : sent) {
        if (sample >= 2400 && sample < 24000) {
            EXPECT_NEAR(level, 0.5f, 0.01f) << "at " << sample;
        }
        if (sample >= 24000 + 14400 + 2400) {
            EXPECT_LT(level, 0.5f * 0.001f) << "at " << sample;
        }
    }
    EXPECT_EQ(runner->allocationsInProcess(), 0u);
}

#if defined(PMHOST_HAS_CAIRO)
using pmtest::IsOpaqueNear;

TEST(FaderPanel, PaintsTheTrackFilledUpToTheValue)
{
    ModulePanel p{ExampleFile{"Fader"}, u"Example Fader", {0, 0, 60, 200}};
    ASSERT_EQ(p.deliverDescribedDefaults("Example Fader"), 0);
    p.panel.deliverFloat(value, -27.0f); // half way: the fill's top at y 100
    pmhost::CairoContext image(60, 200);
    EXPECT_EQ(p.panel.render(image.object()), 0);
    EXPECT_EQ(image.liveObjects(), 0);
    pmtest::keepPng(image, "fader_half");
    EXPECT_THAT(image.pixel(30, 140), IsOpaqueNear(0x40, 0xA0, 0xE0, 2)); // filled
    EXPECT_THAT(image.pixel(30, 60), IsOpaqueNear(0x40, 0x48, 0x50, 2));  // the track above
    EXPECT_THAT(image.pixel(5, 100), IsOpaqueNear(0x20, 0x24, 0x28, 2));  // the background
    EXPECT_THAT(image.pixel(30, 100), IsOpaqueNear(0xF0, 0xF0, 0xF0, 2)); // the handle
}

TEST(FaderPanel, ItsLayoutHoldsFromSmallAndWideToLarge)
{
    // At each size, at half way (-27 dB): read the column through the panel's middle for the
    // track (unfilled above, filled below, the handle between) and require that it keeps most
    // of the height with nothing drawn over it, the handle half way along it, scale ticks on
    // both sides, and the text drawn beside or around it without reaching the panel's edges.
    const uint32_t fillColour = 0x40A0E0, trackColour = 0x404850, handleColour = 0xF0F0F0, tickColour = 0x909090;
    const auto is = [](const pmhost::CairoContext& image, int x, int y, uint32_t colour) {
        const auto p = image.pixel(x, y);
        return std::abs(int(p.r) - int(colour >> 16)) <= 2 && std::abs(int(p.g) - int((colour >> 8) & 0xFF)) <= 2 &&
               std::abs(int(p.b) - int(colour & 0xFF)) <= 2;
    };
    const std::pair<int, int> sizes[] = {{100, 40}, {200, 60}, {60, 200}, {120, 120}, {400, 200}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        ModulePanel p{ExampleFile{"Fader"}, u"Example Fader", {0, 0, float(w), float(h)}};
        ASSERT_EQ(p.deliverDescribedDefaults("Example Fader"), 0);
        p.panel.deliverFloat(value, -27.0f);
        pmhost::CairoContext image(w, h);
        EXPECT_EQ(p.panel.render(image.object()), 0);
        pmtest::keepPng(image, "fader_" + std::to_string(w) + "x" + std::to_string(h));
        const int cx = w / 2;
        int top = -1, bottom = -1, handle = -1;
        for (int y = 0; y < h; ++y) {
            if (top < 0 && is(image, cx, y, trackColour))
                top = y;
            if (is(image, cx, y, fillColour))
                bottom = y;
            if (handle < 0 && is(image, cx, y, handleColour))
                handle = y;
        }
        ASSERT_GE(top, 0);
        ASSERT_GT(bottom, top);
        EXPECT_GE(bottom - top + 1, 0.6 * h);
        for (int y = top; y <= bottom; ++y)
            ASSERT_TRUE(is(image, cx, y, trackColour) || is(image, cx, y, fillColour) || std::abs(y - handle) <= 3)
                << "something over the track at y " << y;
        EXPECT_NEAR(handle + 2, (top + bottom) / 2.0, 3.0);
        // The track's full-colour edges, then a tick column 4 pixels out on each side.
        const int row = top + 1;
        int left = cx, right = cx;
        while (left > 0 && is(image, left - 1, row, trackColour))
            --left;
        while (right < w - 1 && is(image, right + 1, row, trackColour))
            ++right;
        int ticksLeft = 0, ticksRight = 0; // the track's ends included, where the handle is not
        for (int y = top - 2; y <= bottom + 2; ++y) {
            ticksLeft += is(image, left - 4, y, tickColour);
            ticksRight += is(image, right + 4, y, tickColour);
        }
        EXPECT_GE(ticksLeft, 2);
        EXPECT_EQ(ticksLeft, ticksRight);
        // Text: light pixels away from the track, none on the panel's outer columns.
        int text = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const auto px = image.pixel(x, y);
                if (px.r > 0x60 && px.g > 0x60 && px.b > 0x60 && (x < left - 10 || x > right + 10 || y < top - 4 || y > bottom + 4)) {
                    ++text;
                    EXPECT_TRUE(x > 0 && x < w - 1) << "text at the edge, x " << x << " y " << y;
                }
            }
        }
        EXPECT_GT(text, 20);
    }
}

TEST(MeterPanel, LightsItsZonesUpToTheLevelAndHoldsThePeak)
{
    // On a 40 x 120 panel the bar runs from y 12 (0 dB) to 108 (-60 dB): -3 dB at y 16.8 and
    // -12 dB at y 31.2. Green below -12 dB, yellow to -3 dB, red above, each lit only up to the
    // level; the ticks lie beside the bar (x 7 to 11 and 29 to 33).
    const uint32_t green = 0x40C060, yellow = 0xE0C030, red = 0xE04030, unlit = 0x303030, tick = 0x909090;
    struct Case {
        std::vector<float> levels; // delivered in order; the last is the level shown
        std::vector<std::pair<int, uint32_t>> pixels; // (y at x 20, colour)
        const char* name;
    };
    const Case cases[] = {
        {{0.5f}, {{90, green}, {40, green}, {26, yellow}, {20, unlit}, {14, unlit}}, "-6 dB: green and yellow"},
        {{0.05f}, {{90, green}, {56, green}, {50, unlit}}, "-26 dB: green only"},
        {{1.0f}, {{90, green}, {26, yellow}, {14, red}}, "0 dB: every zone"},
        {{1.0f, 0.05f}, {{56, green}, {40, unlit}, {13, red}}, "the peak held over a lower level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModulePanel p{ExampleFile{"Meter"}, u"Example Meter", {0, 0, 40, 120}};
        ASSERT_EQ(p.deliverDescribedDefaults("Example Meter"), 0);
        for (float level : c.levels)
            p.panel.deliverFloat(0, level);
        pmhost::CairoContext image(40, 120);
        EXPECT_EQ(p.panel.render(image.object()), 0);
        EXPECT_EQ(image.liveObjects(), 0);
        pmtest::keepPng(image, "meter_" + std::to_string(static_cast<int>(c.levels.back() * 100)) + "_" +
                                   std::to_string(c.levels.size()));
        for (const auto& [y, colour] : c.pixels)
            EXPECT_THAT(image.pixel(20, y), IsOpaqueNear(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF, 2)) << "y " << y;
        // The -12 dB tick on both sides.
        EXPECT_THAT(image.pixel(9, 31), IsOpaqueNear(tick >> 16, (tick >> 8) & 0xFF, tick & 0xFF, 2));
        EXPECT_THAT(image.pixel(30, 31), IsOpaqueNear(tick >> 16, (tick >> 8) & 0xFF, tick & 0xFF, 2));
    }
}
#endif

} // namespace
