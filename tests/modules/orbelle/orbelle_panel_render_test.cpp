// Orbelle's panel painted by the rendering context: the pixels prove the halo ring, the disc
// over it and the label, and that an unlit panel paints nothing. The pictures are kept in
// renders/ in the build folder.

#include <gmock/gmock.h>

#include <limits>

#include "module_panel.h"
#include "render_support.h"

using namespace pmhost;
using pmtest::IsOpaqueNear;
using pmtest::IsUntouched;
using pmtest::ModulePanel;

namespace {

enum Pin : int32_t {
    haloColor = 3, circleColor = 4, circleScale = 5, text = 8, textColor = 11, fontFamily = 12, labelSize = 13,
    hoverEnable = 14, lit = 15
};

TEST(OrbellePanelRender, UnlitPaintsNothing)
{
    ModulePanel p{"Orbelle", u"Orbelle", {0, 0, 100, 60}};
    p.panel.deliverText(haloColor, u"FF8000");
    p.panel.deliverText(circleColor, u"2060FF");
    p.panel.deliverFloat(circleScale, 0.6f);
    p.panel.deliverText(text, u"Orb");
    p.panel.deliverText(fontFamily, u"DejaVu Sans");
    CairoContext image(100, 60);
    EXPECT_EQ(p.panel.render(image.object()), 0);
    EXPECT_EQ(image.liveObjects(), 0);
    pmtest::keepPng(image, "orbelle_unlit");
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_THAT(image.pixel(x, y), IsUntouched()) << x << ", " << y;
}

TEST(OrbellePanelRender, LitShowsTheHaloRingAroundTheDisc)
{
    ModulePanel p{"Orbelle", u"Orbelle", {0, 0, 100, 60}};
    p.panel.deliverBool(lit, true);
    p.panel.deliverText(haloColor, u"FF8000");
    p.panel.deliverText(circleColor, u"2060FF");
    p.panel.deliverFloat(circleScale, 0.6f);
    CairoContext image(100, 60);
    EXPECT_EQ(p.panel.render(image.object()), 0);
    EXPECT_EQ(image.liveObjects(), 0);
    pmtest::keepPng(image, "orbelle_lit");

    // Centre (50, 30): the disc has radius 60 x 0.6 x 0.44 = 15.84, the halo 26.4.
    for (auto [x, y] : {std::pair{50, 30}, {50 - 13, 30}, {50 + 12, 30}, {50, 30 - 13}}) {
        EXPECT_THAT(image.pixel(x, y), IsOpaqueNear(0x20, 0x60, 0xFF, 1)) << x << ", " << y;
    }
    for (auto [x, y] : {std::pair{50 - 22, 30}, {50 + 21, 30}, {50, 30 - 23}, {50, 30 + 22}}) {
        EXPECT_THAT(image.pixel(x, y), IsOpaqueNear(0xFF, 0x80, 0x00, 1)) << x << ", " << y;
    }
    for (auto [x, y] : {std::pair{50 - 29, 30}, {50 + 28, 30}, {2, 2}, {97, 57}, {50, 1}}) {
        EXPECT_THAT(image.pixel(x, y), IsUntouched()) << x << ", " << y;
    }
}

// Geometry far beyond the image is bounded before it reaches Cairo (which would otherwise cut the
// circle into billions of pieces): a disc scaled to 1e30 covers the whole image.
TEST(OrbellePanelRender, AHugeScaleCoversTheImageWithTheDisc)
{
    ModulePanel p{"Orbelle", u"Orbelle", {0, 0, 100, 60}};
    p.panel.deliverBool(lit, true);
    p.panel.deliverText(haloColor, u"FF8000");
    p.panel.deliverText(circleColor, u"2060FF");
    p.panel.deliverFloat(circleScale, 1e30f);
    CairoContext image(100, 60);
    EXPECT_EQ(p.panel.render(image.object()), 0);
    EXPECT_EQ(image.liveObjects(), 0);
    for (int y = 0; y < 60; y += 3)
        for (int x = 0; x < 100; x += 3)
            ASSERT_THAT(image.pixel(x, y), IsOpaqueNear(0x20, 0x60, 0xFF, 1)) << x << ", " << y;
}

// A scale that is no number gives the disc no geometry: the halo alone is painted, and the
// render still succeeds.
TEST(OrbellePanelRender, AScaleThatIsNoNumberLeavesTheHaloAlone)
{
    for (const float scale : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ModulePanel p{"Orbelle", u"Orbelle", {0, 0, 100, 60}};
        p.panel.deliverBool(lit, true);
        p.panel.deliverText(haloColor, u"FF8000");
        p.panel.deliverText(circleColor, u"2060FF");
        p.panel.deliverFloat(circleScale, scale);
        CairoContext image(100, 60);
        EXPECT_EQ(p.panel.render(image.object()), 0);
        EXPECT_EQ(image.liveObjects(), 0);
        EXPECT_THAT(image.pixel(50, 30), IsOpaqueNear(0xFF, 0x80, 0x00, 1)) << scale;
        EXPECT_THAT(image.pixel(2, 2), IsUntouched()) << scale;
    }
}

TEST(OrbellePanelRender, HoveredShowsTheLabelOverTheDisc)
{
    // The description's defaults (a translucent halo), a label, and the pointer over it.
    ModulePanel p{"Orbelle", u"Orbelle", {0, 0, 200, 120}};
    ASSERT_EQ(p.deliverDescribedDefaults("Orbelle"), 0);
    p.panel.deliverText(text, u"Orb");
    p.panel.deliverText(fontFamily, u"DejaVu Sans");
    p.panel.deliverFloat(labelSize, 8.0f);
    p.panel.deliverBool(hoverEnable, true);
    p.panel.hover(true);
    CairoContext image(200, 120);
    EXPECT_EQ(p.panel.render(image.object()), 0);
    EXPECT_EQ(image.liveObjects(), 0);
    pmtest::keepPng(image, "orbelle_hovered");

    // Disc FFC040 (radius 120 x 0.8 x 0.44 = 42.24), halo 80FFC040 (radius 52.8) over nothing.
    EXPECT_THAT(image.pixel(100, 60 - 38), IsOpaqueNear(0xFF, 0xC0, 0x40, 1));
    const CairoContext::Pixel ring = image.pixel(100, 60 - 48);
    EXPECT_NEAR(ring.a, 0x80, 1) << ring;
    EXPECT_NEAR(ring.g, 0xC0, 2) << ring;
    EXPECT_THAT(image.pixel(100, 60 - 55), IsUntouched());
    // The label, text colour 202020, sits in the middle of the disc.
    int dark = 0;
    for (int y = 40; y < 80; ++y)
        for (int x = 70; x < 130; ++x)
            dark += image.pixel(x, y).r < 0x60 ? 1 : 0;
    EXPECT_GT(dark, 100);
}

} // namespace
