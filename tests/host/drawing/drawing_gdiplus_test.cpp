// Real rendering on Windows builds: panels painted by the GDI+ context and read back pixel by
// pixel (shapes where they should be, not byte equality with another painter), and the image
// written as PNG.

#include <gmock/gmock.h>

#include <fstream>
#include <limits>

#include "core/host_error.h"
#include "drawing/gdiplus_context.h"
#include "gui_kit.h"
#include "module_panel.h"

namespace pmhost {
// Found by argument lookup when a failure message prints a pixel.
std::ostream& operator<<(std::ostream& out, const GdiPlusContext::Pixel& p)
{
    return out << "(" << int(p.r) << " " << int(p.g) << " " << int(p.b) << " " << int(p.a) << ")";
}
} // namespace pmhost

using namespace pmhost;

namespace {

MATCHER_P4(IsOpaqueNear, r, g, b, tolerance, "")
{
    return arg.a == 255 && std::abs(int(arg.r) - int(r)) <= tolerance && std::abs(int(arg.g) - int(g)) <= tolerance &&
           std::abs(int(arg.b) - int(b)) <= tolerance;
}

void keepPng(const GdiPlusContext& image, const std::string& name)
{
    std::filesystem::create_directories("renders");
    image.writePng(std::filesystem::path("renders") / (name + ".png"));
}

// A panel of `module` laid out at width x height, painted once.
struct Painted {
    Painted(const std::string& module, const std::u16string& identifier, int width, int height)
        : lib(ModuleLibrary::load(pmtest::testModule(module))),
          panel(GuiPanel::create(*lib, identifier, host)), image(width, height)
    {
        panel.arrange({0, 0, static_cast<float>(width), static_cast<float>(height)});
    }
    void paint()
    {
        EXPECT_EQ(panel.render(image.object()), 0);
        EXPECT_EQ(image.liveObjects(), 0) << "everything the render created was released";
    }

    std::unique_ptr<ModuleLibrary> lib;
    GuiHost host;
    GuiPanel panel;
    GdiPlusContext image;
};

struct Expected {
    int x, y;
    int r, g, b; // -1: nothing painted there
    int tolerance;
};

// The deck's shapes (tests/host/windows/deck): a red disc at (30, 30) of radius 20, a blue square
// (70, 10)-(110, 40), a green half disc over (10, 75)-(50, 75), and a black-to-white gradient
// from x = 70 to x = 100 across (60, 50)-(115, 78).
TEST(GdiPlusRendering, ShapesArePaintedWhereTheyAreAndNowhereElse)
{
    Painted p("PanelDeck", u"Shapes", 120, 80);
    p.paint();
    keepPng(p.image, "gdiplus_shapes");
    const Expected cases[] = {
        {30, 30, 255, 0, 0, 0},     {30, 12, 255, 0, 0, 0},   {48, 30, 255, 0, 0, 0},  // disc
        {30, 7, -1, 0, 0, 0},       {53, 30, -1, 0, 0, 0},    {13, 13, -1, 0, 0, 0},
        {90, 25, 0, 0, 255, 0},     {71, 11, 0, 0, 255, 0},   {109, 39, 0, 0, 255, 0}, // square
        {68, 25, -1, 0, 0, 0},      {90, 42, -1, 0, 0, 0},    {112, 25, -1, 0, 0, 0},
        {30, 65, 0, 255, 0, 0},     {30, 57, 0, 255, 0, 0},   {13, 73, 0, 255, 0, 0},  // half disc
        {30, 53, -1, 0, 0, 0},      {30, 77, -1, 0, 0, 0},    {8, 73, -1, 0, 0, 0},
        {62, 64, 0, 0, 0, 0},       {68, 64, 0, 0, 0, 1},     {102, 64, 255, 255, 255, 1}, // gradient, padded
        {113, 64, 255, 255, 255, 0}, {85, 64, 128, 128, 128, 12},
        {58, 64, -1, 0, 0, 0},      {85, 79, -1, 0, 0, 0},    {117, 64, -1, 0, 0, 0},
    };
    for (const Expected& c : cases) {
        const GdiPlusContext::Pixel px = p.image.pixel(c.x, c.y);
        if (c.r < 0)
            EXPECT_EQ(px.a, 0) << "(" << c.x << ", " << c.y << ") " << px;
        else
            EXPECT_THAT(px, IsOpaqueNear(c.r, c.g, c.b, c.tolerance)) << "(" << c.x << ", " << c.y << ")";
    }
    // The gradient grows from left to right.
    EXPECT_LT(p.image.pixel(75, 64).r, p.image.pixel(85, 64).r);
    EXPECT_LT(p.image.pixel(85, 64).r, p.image.pixel(95, 64).r);
}

// Orbelle's own panel, as the Linux painter's test reads it: the disc, the halo ring of arcs
// around it, and nothing beyond.
TEST(GdiPlusRendering, OrbelleLitShowsTheHaloRingAroundTheDisc)
{
    pmtest::ModulePanel p{"Orbelle", u"Orbelle", {0, 0, 100, 60}};
    const int32_t lit = 15, haloColor = 3, circleColor = 4, circleScale = 5;
    p.panel.deliverBool(lit, true);
    p.panel.deliverText(haloColor, u"FF8000");
    p.panel.deliverText(circleColor, u"2060FF");
    p.panel.deliverFloat(circleScale, 0.6f);
    GdiPlusContext image(100, 60);
    EXPECT_EQ(p.panel.render(image.object()), 0);
    EXPECT_EQ(image.liveObjects(), 0);
    keepPng(image, "gdiplus_orbelle_lit");
    // Centre (50, 30): the disc has radius 15.84, the halo 26.4.
    for (auto [x, y] : {std::pair{50, 30}, {50 - 13, 30}, {50 + 12, 30}, {50, 30 - 13}})
        EXPECT_THAT(image.pixel(x, y), IsOpaqueNear(0x20, 0x60, 0xFF, 1)) << x << ", " << y;
    for (auto [x, y] : {std::pair{50 - 22, 30}, {50 + 21, 30}, {50, 30 - 23}, {50, 30 + 22}})
        EXPECT_THAT(image.pixel(x, y), IsOpaqueNear(0xFF, 0x80, 0x00, 1)) << x << ", " << y;
    for (auto [x, y] : {std::pair{50 - 29, 30}, {50 + 28, 30}, {2, 2}, {97, 57}, {50, 1}})
        EXPECT_EQ(image.pixel(x, y).a, 0) << x << ", " << y;
}

// Geometry far beyond the image is bounded before it reaches GDI+, and geometry that is no number
// is left out: a huge scale covers the image with the disc, NaN and infinity leave the halo alone.
TEST(GdiPlusRendering, HugeAndNonNumericGeometryIsPaintedSafely)
{
    struct Case {
        float scale;
        int r, g, b;        // at the centre
        bool cornerPainted; // at (2, 2)
    };
    const Case cases[] = {{1e30f, 0x20, 0x60, 0xFF, true},
                          {std::numeric_limits<float>::quiet_NaN(), 0xFF, 0x80, 0x00, false},
                          {std::numeric_limits<float>::infinity(), 0xFF, 0x80, 0x00, false}};
    for (const Case& c : cases) {
        pmtest::ModulePanel p{"Orbelle", u"Orbelle", {0, 0, 100, 60}};
        p.panel.deliverBool(15, true);
        p.panel.deliverText(3, u"FF8000");
        p.panel.deliverText(4, u"2060FF");
        p.panel.deliverFloat(5, c.scale);
        GdiPlusContext image(100, 60);
        EXPECT_EQ(p.panel.render(image.object()), 0);
        EXPECT_EQ(image.liveObjects(), 0);
        EXPECT_THAT(image.pixel(50, 30), IsOpaqueNear(c.r, c.g, c.b, 1)) << c.scale;
        EXPECT_EQ(image.pixel(2, 2).a != 0, c.cornerPainted) << c.scale;
    }
}

TEST(GdiPlusRendering, LinearLightIsEncodedToSrgb)
{
    Painted p("GuiKit", u"Scene", 100, 60);
    p.panel.deliverText(guikit::kDiscColor, u"80C020");
    p.paint();
    EXPECT_THAT(p.image.pixel(50, 30), IsOpaqueNear(0x80, 0xC0, 0x20, 1));
}

TEST(GdiPlusRendering, TextIsCentredInItsBox)
{
    Painted p("GuiKit", u"Scene", 200, 60);
    p.panel.deliverText(guikit::kText, u"MMMM");
    p.panel.deliverText(guikit::kTextColor, u"000000");
    p.panel.deliverFloat(guikit::kFontSize, 20.0f);
    p.paint();
    keepPng(p.image, "gdiplus_text");
    int left = 200, right = -1, top = 60, bottom = -1, inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (p.image.pixel(x, y).a > 128) {
                ++inked;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(inked, 40) << "the text was drawn";
    EXPECT_NEAR((left + right) / 2.0, 100.0, 4.0);
    EXPECT_NEAR((top + bottom) / 2.0, 30.0, 5.0);
    EXPECT_GT(right - left, 40) << "four letters of 20 pixels";
    EXPECT_LT(bottom - top, 30);
    int solid = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            solid += testing::Value(p.image.pixel(x, y), IsOpaqueNear(0, 0, 0, 0)) ? 1 : 0;
    EXPECT_GT(solid, 20) << "in the text's colour";
}

TEST(GdiPlusRendering, ImagesOfImpossibleSizesAndPixelsOutsideAreRefused)
{
    EXPECT_THROW(GdiPlusContext(0, 10), HostError);
    EXPECT_THROW(GdiPlusContext(10, 16385), HostError);
    GdiPlusContext image(4, 3);
    image.clear(10, 20, 30);
    EXPECT_THAT(image.pixel(3, 2), IsOpaqueNear(10, 20, 30, 0));
    EXPECT_THROW(image.pixel(4, 0), HostError);
    EXPECT_THROW(image.pixel(0, -1), HostError);
}

TEST(GdiPlusRendering, PngIsWrittenWholeAndAFolderThatIsNotThereIsNamed)
{
    GdiPlusContext image(8, 8);
    image.clear(255, 0, 0);
    const std::filesystem::path file = "renders/gdiplus_plain.png";
    std::filesystem::create_directories("renders");
    image.writePng(file);
    std::ifstream in(file, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    try {
        image.writePng("no/such/folder/x.png");
        FAIL() << "no error";
    } catch (const HostError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("x.png"));
    }
}

} // namespace
