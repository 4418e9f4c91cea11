// Drawing through the wrappers, as the host sees it: the test panel draws a scene with every
// wrapper into the recording context, and the log shows each call at its slot with its
// arguments, the references held during each call, and every object released by the end.

#include <gmock/gmock.h>

#include "gui_kit.h"
#include "drawing/call_logging_context.h"

using namespace pmhost;
using namespace guitest;
using testing::ElementsAre;
using testing::ElementsAreArray;
namespace hostabi = pmhost::abi;

namespace {

// Each test gets a fresh "Scene" panel attached to the fixture's host and laid out at 100 by 60,
// which sets the coordinates seen in the call log.
class Drawing : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        panel = std::make_unique<GuiPanel>(create(u"Scene", host));
        panel->arrange({0, 0, 100, 60});
    }
    // The panel is released here, before the base fixture tears down.
    void TearDown() override { panel.reset(); }

    // Sets every parameter the scene reads: the two ARGB gradient colours give an opaque blue top
    // stop and an opaque red bottom stop, the radius 10 gives the arcs, and the font size 12 shows
    // up in createTextFormat.
    void fullScene()
    {
        panel->deliverText(guikit::kDiscColor, u"FF0000");
        panel->deliverText(guikit::kText, u"Hi");
        panel->deliverText(guikit::kFontFamily, u"DejaVu Sans");
        panel->deliverFloat(guikit::kFontSize, 12.0f);
        panel->deliverBool(guikit::kShowFigure, true);
        panel->deliverText(guikit::kTopColor, u"FF0000FF");
        panel->deliverText(guikit::kBottomColor, u"FFFF0000");
        panel->deliverFloat(guikit::kCornerRadius, 10.0f);
        panel->deliverText(guikit::kTextColor, u"000000");
    }

    // Returns the first logged call whose text matches exactly; when there is none it records a
    // failure and hands back a static empty record so the caller can go on without crashing.
    const DrawCall& call(const CallLoggingContext& context, const std::string& line)
    {
        for (const DrawCall& c : context.calls())
            if (c.line == line)
                return c;
        ADD_FAILURE() << "no call " << line;
        static const DrawCall none;
        return none;
    }

    GuiHost host;
    std::unique_ptr<GuiPanel> panel;
};
GUI_KIT_INSTANTIATE(Drawing);

TEST_P(Drawing, EveryCallAtItsSlotWithItsArguments)
{
    fullScene();
    CallLoggingContext context;
    EXPECT_EQ(panel->render(context.object()), 0);
    // Objects are numbered in creation order; the outline starts at (0 10) and rounds only the
    // top-left and bottom-right corners, giving two arcs and three lines, and each factory is
    // released as soon as the object it made exists.
    EXPECT_THAT(context.lines(),
                ElementsAre("getFactory() -> factory#1",
                            "factory#1.createPathGeometry() -> path#2",
                            "factory#1.released()",
                            "path#2.openSink() -> sink#3",
                            "sink#3.beginFigure((0 10), 0)",
                            "sink#3.addArc((10 0), (10 10), 0, 1, 0)",
                            "sink#3.addLine((100 0))",
                            "sink#3.addLine((100 50))",
                            "sink#3.addArc((90 60), (10 10), 0, 1, 0)",
                            "sink#3.addLine((0 60))",
                            "sink#3.endFigure(1)",
                            "sink#3.close()",
                            // The collection is released before the brush is used.
                            "createGradientStopCollection([(0 (0 0 1 1)) (1 (1 0 0 1))], 2) -> stops#4",
                            "createLinearGradientBrush((0 0) (0 60), 1 [1 0 0 1 0 0], stops#4) -> brush#5",
                            "stops#4.released()",
                            "fillGeometry(path#2, brush#5, null)",
                            "brush#5.released()",
                            "sink#3.released()",
                            "path#2.released()",
                            "createSolidColorBrush((1 0 0 1)) -> brush#6",
                            "fillEllipse((50 30) 15 15, brush#6)",
                            "brush#6.released()",
                            "getFactory() -> factory#7",
                            "factory#7.createTextFormat(\"DejaVu Sans\", null, 400, 0, 5, 12, null) -> format#8",
                            "factory#7.released()",
                            "format#8.setParagraphAlignment(2)",
                            "format#8.setTextAlignment(2)",
                            "createSolidColorBrush((0 0 0 1)) -> brush#9",
                            "drawText(\"Hi\", 2, format#8, (0 0 100 60), brush#9, 0)",
                            "brush#9.released()",
                            "format#8.released()"));
    // Every one of the nine created objects was released, and no reference to the context itself
    // remains after the render.
    EXPECT_EQ(context.liveObjects(), 0);
    EXPECT_EQ(context.createdObjects(), 9);
    EXPECT_EQ(context.contextReferences(), 0);

    // Wrappers passed to a call are copies holding a reference of their own for its duration.
    EXPECT_THAT(call(context, "fillGeometry(path#2, brush#5, null)").references, ElementsAre(2, 2));
    EXPECT_THAT(call(context, "fillEllipse((50 30) 15 15, brush#6)").references, ElementsAre(2));
    EXPECT_THAT(call(context, "drawText(\"Hi\", 2, format#8, (0 0 100 60), brush#9, 0)").references,
                ElementsAre(2, 2));

    // What the objects were given, kept after they are gone.
    const DrawingObjectRecord* gradient = context.object(5);
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->kind, DrawingObjectKind::GradientBrush);
    ASSERT_EQ(gradient->stops.size(), 2u);
    EXPECT_EQ(gradient->stops[1].color.r, 1.0f);
    const DrawingObjectRecord* path = context.object(2);
    ASSERT_EQ(path->figures.size(), 1u);
    EXPECT_EQ(path->figures[0].segments.size(), 5u);
    EXPECT_TRUE(path->sinkClosed);
    EXPECT_EQ(context.object(8)->textAlignment, 2);
    EXPECT_EQ(context.object(8)->paragraphAlignment, 2);
}

TEST_P(Drawing, EmptyTextIsPassedWithLengthZero)
{
    CallLoggingContext context;
    EXPECT_EQ(panel->render(context.object()), 0);
    // With nothing delivered, only the text part of the scene is drawn: an empty family, a size of
    // 0 and a string of length 0, still with its own format and brush.
    EXPECT_THAT(context.lines(),
                ElementsAre("getFactory() -> factory#1",
                            "factory#1.createTextFormat(\"\", null, 400, 0, 5, 0, null) -> format#2",
                            "factory#1.released()",
                            "format#2.setParagraphAlignment(2)",
                            "format#2.setTextAlignment(2)",
                            "createSolidColorBrush((0 0 0 1)) -> brush#3",
                            "drawText(\"\", 0, format#2, (0 0 100 60), brush#3, 0)",
                            "brush#3.released()",
                            "format#2.released()"));
    EXPECT_EQ(context.liveObjects(), 0);
}

// When the context does not answer the drawing interface the panel makes no calls and keeps no
// reference to it, and a null context is also accepted with result 0.
TEST_P(Drawing, ContextThatDoesNotAnswerGetsNoCalls)
{
    fullScene();
    CallLoggingContext context;
    context.setAnswersDrawingContext(false);
    EXPECT_EQ(panel->render(context.object()), 0);
    EXPECT_TRUE(context.lines().empty());
    EXPECT_EQ(context.contextReferences(), 0);
    EXPECT_EQ(panel->render(nullptr), 0);
}

// Every creation fails with -1: calls on the empty wrappers that would follow (sinks, text
// formats, alignments) are skipped, but drawing calls on the context are still made with null
// objects, and the render still returns 0.
TEST_P(Drawing, HostThatCreatesNothingIsSurvived)
{
    fullScene();
    CallLoggingContext context;
    context.setCreatesObjects(false);
    EXPECT_EQ(panel->render(context.object()), 0);
    EXPECT_EQ(context.createdObjects(), 0);
    EXPECT_EQ(context.contextReferences(), 0);
    // Calls on empty wrappers are not made; calls on the context pass the empty objects on.
    EXPECT_THAT(context.lines(),
                ElementsAre("getFactory() -> -1",
                            "createGradientStopCollection([(0 (0 0 1 1)) (1 (1 0 0 1))], 2) -> -1",
                            "createLinearGradientBrush((0 0) (0 60), 1 [1 0 0 1 0 0], null) -> -1",
                            "fillGeometry(null, null, null) -> -1",
                            "createSolidColorBrush((1 0 0 1)) -> -1",
                            "fillEllipse((50 30) 15 15, null) -> -1",
                            "getFactory() -> -1",
                            "createSolidColorBrush((0 0 0 1)) -> -1",
                            "drawText(\"Hi\", 2, null, (0 0 100 60), null, 0) -> -1"));
}

TEST_P(Drawing, RefillingAFullWrapperReleasesTheOldObject)
{
    // The checking build stops when a wrapper that already holds an object is filled again, so
    // only an optimised build can show the release order.
    if (checkingBuild)
        GTEST_SKIP() << "a checking build stops there (see the checking-build tests)";
    CallLoggingContext context;
    EXPECT_EQ(probe(*panel)->refillWrapper(context.object()), 0);
    // The log shows the first brush released before the second is created.
    EXPECT_THAT(context.lines(), ElementsAre("createSolidColorBrush((0 0 0 0)) -> brush#1", "brush#1.released()",
                                             "createSolidColorBrush((0 0 0 1)) -> brush#2", "brush#2.released()"));
    EXPECT_EQ(context.liveObjects(), 0);
}

TEST_P(Drawing, ColourTextsReachTheHostAsLinearLight)
{
    struct Case {
        std::u16string text;
        hostabi::Color colour;
    };
    // Green byte 0x0F of "FFF" decodes to entry 15 of the sRGB table.
    const float g0F = 0x1.390ffap-8f;
    // The texts follow the parsing rules: six or fewer characters are opaque, "#FF0000" stops
    // parsing at once and its seven characters keep an alpha of 0, "0xFF0000" has eight characters
    // and zero alpha, nine hex digits saturate to all ones, and 0x80 decodes through the sRGB
    // table.
    const Case cases[] = {
        {u"FF0000", {1, 0, 0, 1}},      {u"80FF0000", {1, 0, 0, 0x1.010102p-1f}},
        {u"0000FF", {0, 0, 1, 1}},      {u"FF000000", {0, 0, 0, 1}},
        {u"00FFFFFF", {1, 1, 1, 0}},    {u"FFF", {0, g0F, 1, 1}},
        {u"#FF0000", {0, 0, 0, 0}},     {u"0xFF0000", {1, 0, 0, 0}},
        {u"123456789", {1, 1, 1, 1}},   {u"808080", {0x1.ba1512p-3f, 0x1.ba1512p-3f, 0x1.ba1512p-3f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        panel->deliverText(guikit::kDiscColor, c.text);
        CallLoggingContext context;
        panel->render(context.object());
        // The disc's brush is the first object created.
        const DrawingObjectRecord* brush = context.object(1);
        ASSERT_TRUE(brush && brush->kind == DrawingObjectKind::SolidBrush);
        // The components are compared for exact equality because both sides come from the same
        // table and the same float arithmetic.
        EXPECT_EQ(brush->color.r, c.colour.r);
        EXPECT_EQ(brush->color.g, c.colour.g);
        EXPECT_EQ(brush->color.b, c.colour.b);
        EXPECT_EQ(brush->color.a, c.colour.a);
    }
}

// The context is called directly here, with no panel, to check that it refuses objects it did not
// create, missing records and null out pointers, logging each refusal.
TEST(CallLoggingContext, ForeignAndBadArgumentsAreRefused)
{
    CallLoggingContext context;
    hostabi::IMpDrawingBrush* brush = nullptr;
    const hostabi::Color red{1, 0, 0, 1};
    ASSERT_EQ(context.createSolidColorBrush(&red, &brush), 0);
    hostabi::IMpDrawingStopCollection* stops = nullptr;
    const hostabi::Ellipse e{{1, 2}, 3, 4};
    // A brush where a path belongs, an object that is not the context's, missing records.
    EXPECT_EQ(context.fillGeometry(reinterpret_cast<hostabi::IMpDrawingPath*>(brush), brush, nullptr), -1);
    EXPECT_EQ(context.fillEllipse(&e, reinterpret_cast<hostabi::IMpDrawingBrush*>(&context)), -1);
    EXPECT_EQ(context.fillEllipse(nullptr, brush), -1);
    EXPECT_EQ(context.createGradientStopCollection(nullptr, 2, &stops), -1);
    EXPECT_EQ(stops, nullptr);
    EXPECT_EQ(context.createSolidColorBrush(&red, nullptr), -1);
    // An unused slot of the interface answers -1 and is logged by its number.
    EXPECT_EQ(context.unusedSlot9(), -1);
    // The brush was created with one reference, so this release returns 0 and destroys it, leaving
    // nothing alive.
    EXPECT_EQ(brush->release(), 0);
    EXPECT_EQ(context.liveObjects(), 0);
    EXPECT_THAT(context.lines(), ElementsAre("createSolidColorBrush((1 0 0 1)) -> brush#1",
                                             "fillGeometry(unknown, brush#1, null) -> -1",
                                             "fillEllipse((1 2) 3 4, unknown) -> -1",
                                             "fillEllipse(null, brush#1) -> -1",
                                             "createGradientStopCollection(null, 2) -> -1",
                                             "createSolidColorBrush((1 0 0 1)) -> -1",
                                             "unusedSlot(9) -> -1",
                                             "brush#1.released()"));
}

} // namespace
