// Quadrel's panel painted by the rendering context: the pixels prove the vertical gradient,
// the cut-off corners and the label, and that six-digit gradient colours paint nothing. The
// pictures are kept in renders/ in the build folder.

#include <gmock/gmock.h>

#include "module_panel.h"
#include "render_support.h"

using namespace pmhost;
using pmtest::IsOpaqueNear;
using pmtest::IsUntouched;
using pmtest::ModulePanel;

namespace {

enum Pin : int32_t {
    cornerRadius, roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight, topColor, bottomColor,
    pressed, text, textColor, fontFamily, labelSize
};

// Pixels of the label's colour inside the box.
int countNear(const CairoContext& image, int x0, int y0, int x1, int y1, CairoContext::Pixel colour)
{
    int found = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const CairoContext::Pixel p = image.pixel(x, y);
            found += p.a > 200 && std::abs(p.r - colour.r) < 40 && std::abs(p.g - colour.g) < 40 &&
                     std::abs(p.b - colour.b) < 40;
        }
    return found;
}

TEST(QuadrelPanelRender, VerticalGradientWithTwoRoundCornersAndALabel)
{
    ModulePanel p{"Quadrel", u"My Quadrel", {0, 0, 120, 80}};
    p.panel.deliverFloat(cornerRadius, 20.0f);
    p.panel.deliverBool(roundTopLeft, true);
    p.panel.deliverBool(roundBottomRight, true);
    p.panel.deliverText(topColor, u"FF2060FF");
    p.panel.deliverText(bottomColor, u"FFFF4020");
    p.panel.deliverText(text, u"Quadrel");
    p.panel.deliverText(textColor, u"FFFFFF");
    p.panel.deliverText(fontFamily, u"DejaVu Sans");
    p.panel.deliverFloat(labelSize, 10.0f); // 0.00025 x 10 x 120 x 80 = 24
    CairoContext image(120, 80);
    EXPECT_EQ(p.panel.render(image.object()), 0);
    EXPECT_EQ(image.liveObjects(), 0);
    pmtest::keepPng(image, "quadrel_gradient");

    // The top row carries the top colour, the bottom row the bottom colour.
    for (int x : {30, 60, 110}) {
        EXPECT_THAT(image.pixel(x, 0), IsOpaqueNear(0x20, 0x60, 0xFF, 3)) << x;
    }
    for (int x : {10, 60, 90}) {
        EXPECT_THAT(image.pixel(x, 79), IsOpaqueNear(0xFF, 0x40, 0x20, 3)) << x;
    }
    // Half way down, half way between (in whatever space the host blends).
    const CairoContext::Pixel middle = image.pixel(5, 40);
    EXPECT_GT(middle.r, 0x40);
    EXPECT_LT(middle.r, 0xF0);
    // The rounded corners are cut off and left untouched; the square ones are painted.
    EXPECT_THAT(image.pixel(0, 0), IsUntouched());
    EXPECT_THAT(image.pixel(2, 2), IsUntouched());
    EXPECT_THAT(image.pixel(119, 79), IsUntouched());
    EXPECT_THAT(image.pixel(117, 77), IsUntouched());
    EXPECT_EQ(image.pixel(119, 0).a, 255);
    EXPECT_EQ(image.pixel(0, 79).a, 255);
    // Inside the arc the figure is painted.
    EXPECT_EQ(image.pixel(8, 8).a, 255);
    // The label is white, centred.
    EXPECT_GT(countNear(image, 20, 25, 100, 55, {255, 255, 255, 255}), 80);
    EXPECT_EQ(countNear(image, 0, 0, 120, 15, {255, 255, 255, 255}), 0);
}

TEST(QuadrelPanelRender, SixDigitGradientColoursPaintNothingButTheLabelShows)
{
    ModulePanel p{"Quadrel", u"My Quadrel", {0, 0, 120, 80}};
    p.panel.deliverText(topColor, u"FF0000");
    p.panel.deliverText(bottomColor, u"0000FF");
    p.panel.deliverText(text, u"Quadrel");
    p.panel.deliverText(textColor, u"00FF00");
    p.panel.deliverText(fontFamily, u"DejaVu Sans");
    p.panel.deliverFloat(labelSize, 10.0f);
    CairoContext image(120, 80);
    p.panel.render(image.object());
    pmtest::keepPng(image, "quadrel_six_digit_colours");

    for (auto [x, y] : {std::pair{0, 0}, {60, 0}, {119, 79}, {5, 40}, {60, 79}}) {
        EXPECT_THAT(image.pixel(x, y), IsUntouched()) << x << ", " << y;
    }
    EXPECT_GT(countNear(image, 20, 25, 100, 55, {0, 255, 0, 255}), 80);
}

TEST(QuadrelPanelRender, EmptyBottomColourFillsFlat)
{
    ModulePanel p{"Quadrel", u"My Quadrel", {0, 0, 120, 80}};
    p.panel.deliverText(topColor, u"FF40A040");
    CairoContext image(120, 80);
    p.panel.render(image.object());
    pmtest::keepPng(image, "quadrel_flat");
    for (auto [x, y] : {std::pair{0, 0}, {119, 0}, {60, 40}, {0, 79}, {119, 79}}) {
        EXPECT_THAT(image.pixel(x, y), IsOpaqueNear(0x40, 0xA0, 0x40, 1)) << x << ", " << y;
    }
}

TEST(QuadrelPanelRender, DescribedDefaultsRoundEveryCorner)
{
    ModulePanel p{"Quadrel", u"My Quadrel", {0, 0, 160, 60}};
    ASSERT_EQ(p.deliverDescribedDefaults("My Quadrel"), 0);
    p.panel.deliverText(fontFamily, u"DejaVu Sans");
    CairoContext image(160, 60);
    image.clear(255, 255, 255);
    EXPECT_EQ(p.panel.render(image.object()), 0);
    pmtest::keepPng(image, "quadrel_defaults");

    // Radius 10: every corner pixel keeps the white background.
    for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {0, 59}, {159, 59}}) {
        EXPECT_THAT(image.pixel(x, y), IsOpaqueNear(255, 255, 255, 0)) << x << ", " << y;
    }
    EXPECT_THAT(image.pixel(80, 0), IsOpaqueNear(0x50, 0x80, 0xC0, 3));
    EXPECT_THAT(image.pixel(80, 59), IsOpaqueNear(0x20, 0x30, 0x50, 3));
    // The default label, white, 0.00025 x 10 x 160 x 60 = 24 high.
    EXPECT_GT(countNear(image, 30, 15, 130, 45, {255, 255, 255, 255}), 80);
}

} // namespace
