// Real rendering: the test panel's scene painted by the Cairo context and read back pixel by
// pixel, and the image written as PNG.

#include <gmock/gmock.h>

#include <fstream>

#include "drawing/cairo_context.h"
#include "gui_kit.h"
#include "core/host_error.h"

namespace pmhost {
// Found by argument lookup when a failure message prints a pixel.
std::ostream& operator<<(std::ostream& out, const CairoContext::Pixel& p)
{
    return out << "(" << int(p.r) << " " << int(p.g) << " " << int(p.b) << " " << int(p.a) << ")";
}
} // namespace pmhost

using namespace pmhost;
using namespace guitest;

namespace {

class Render : public testing::Test {
protected:
    void SetUp() override
    {
        lib = ModuleLibrary::load(pmtest::testModule("GuiKit"));
        panel = std::make_unique<GuiPanel>(GuiPanel::create(*lib, u"Scene", host));
        panel->arrange({0, 0, 100, 60});
    }
    void TearDown() override { panel.reset(); }

    std::unique_ptr<ModuleLibrary> lib;
    GuiHost host;
    std::unique_ptr<GuiPanel> panel;
};

MATCHER_P4(IsPixel, r, g, b, a, "")
{
    return arg.r == r && arg.g == g && arg.b == b && arg.a == a;
}

TEST_F(Render, FilledDiscHasItsColourInsideAndNothingOutside)
{
    panel->deliverText(guikit::kDiscColor, u"FF0000");
    CairoContext image(100, 60);
    EXPECT_EQ(panel->render(image.object()), 0);
    EXPECT_EQ(image.liveObjects(), 0);
    // A disc of radius 15 at (50, 30).
    EXPECT_THAT(image.pixel(50, 30), IsPixel(255, 0, 0, 255));
    EXPECT_THAT(image.pixel(50, 18), IsPixel(255, 0, 0, 255));
    EXPECT_EQ(image.pixel(50, 12).a, 0);
    EXPECT_EQ(image.pixel(68, 30).a, 0);
    EXPECT_EQ(image.pixel(5, 5).a, 0);
}

TEST_F(Render, LinearLightIsEncodedToSrgb)
{
    // 80 in sRGB is 0.2158605 in linear light: the image must show 80 again, not 37.
    panel->deliverText(guikit::kDiscColor, u"808080");
    CairoContext image(100, 60);
    image.clear(255, 255, 255);
    panel->render(image.object());
    const CairoContext::Pixel p = image.pixel(50, 30);
    EXPECT_NEAR(p.r, 0x80, 1) << p;
    EXPECT_NEAR(p.g, 0x80, 1) << p;
    EXPECT_EQ(p.a, 255);
    EXPECT_THAT(image.pixel(2, 2), IsPixel(255, 255, 255, 255));
}

TEST_F(Render, GradientFigureWithArcCorners)
{
    panel->deliverBool(guikit::kShowFigure, true);
    panel->deliverText(guikit::kTopColor, u"FF0000FF");    // opaque blue
    panel->deliverText(guikit::kBottomColor, u"FFFF0000"); // opaque red
    panel->deliverFloat(guikit::kCornerRadius, 20.0f);
    CairoContext image(100, 60);
    panel->render(image.object());

    const CairoContext::Pixel top = image.pixel(60, 1), bottom = image.pixel(40, 58), middle = image.pixel(50, 30);
    EXPECT_GT(top.b, 240) << top;
    EXPECT_LT(top.r, 30) << top;
    EXPECT_GT(bottom.r, 240) << bottom;
    EXPECT_LT(bottom.b, 30) << bottom;
    EXPECT_GT(middle.r, 100) << middle;
    EXPECT_GT(middle.b, 100) << middle;
    // Round top-left and bottom-right corners, square top-right and bottom-left.
    EXPECT_EQ(image.pixel(1, 1).a, 0);
    EXPECT_EQ(image.pixel(98, 58).a, 0);
    EXPECT_EQ(image.pixel(98, 1).a, 255);
    EXPECT_EQ(image.pixel(1, 58).a, 255);
    // Just inside the arc: the arc bulges out towards the corner it rounds.
    EXPECT_EQ(image.pixel(8, 8).a, 255);
}

TEST_F(Render, TextIsDrawnCentredInItsBox)
{
    panel->deliverText(guikit::kText, u"WW");
    panel->deliverText(guikit::kFontFamily, u"DejaVu Sans");
    panel->deliverFloat(guikit::kFontSize, 30.0f);
    panel->deliverText(guikit::kTextColor, u"000000");
    CairoContext image(100, 60);
    image.clear(255, 255, 255);
    panel->render(image.object());

    auto darkIn = [&](int x0, int y0, int x1, int y1) {
        int dark = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                dark += image.pixel(x, y).r < 128 ? 1 : 0;
        return dark;
    };
    EXPECT_GT(darkIn(20, 15, 80, 45), 100);
    // Centred both ways: the margins stay clear.
    EXPECT_EQ(darkIn(0, 0, 100, 8), 0);
    EXPECT_EQ(darkIn(0, 52, 100, 60), 0);
    EXPECT_EQ(darkIn(0, 0, 10, 60), 0);
    EXPECT_EQ(darkIn(90, 0, 100, 60), 0);
    // Left and right halves carry about the same ink.
    const int left = darkIn(0, 0, 50, 60), right = darkIn(50, 0, 100, 60);
    EXPECT_NEAR(left, right, (left + right) / 5);
}

TEST_F(Render, WritesPng)
{
    panel->deliverText(guikit::kDiscColor, u"00FF00");
    CairoContext image(100, 60);
    panel->render(image.object());
    // Inside the build folder the test runs in, so presets tested side by side do not meet.
    const auto dir = std::filesystem::path("test_output") / "drawing_render_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "disc.png";
    image.writePng(file);
    std::ifstream in(file, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1a\n");
    std::filesystem::remove_all(dir);

    try {
        image.writePng(dir / "missing" / "disc.png");
        FAIL() << "expected an error";
    } catch (const HostError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("missing"));
    }
}

TEST(CairoContext, ImageSizeAndPixelsOutsideAreReported)
{
    EXPECT_THROW(CairoContext(0, 10), HostError);
    EXPECT_THROW(CairoContext(10, 20000), HostError);
    CairoContext image(4, 3);
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.height(), 3);
    EXPECT_THROW(image.pixel(4, 0), HostError);
    EXPECT_THROW(image.pixel(0, -1), HostError);
}

} // namespace
