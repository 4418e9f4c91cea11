// Quadrel's panel, loaded from Quadrel.pmx through the host library: its pins and their
// callbacks, the figure, gradient and label render draws (call by call, through the recording
// context), and what a press sends and captures.

#include <gmock/gmock.h>

#include <charconv>
#include <limits>

#include "module_panel.h"
#include "drawing/call_logging_context.h"

using namespace pmhost;
namespace hostabi = pmhost::abi;
using pmtest::ModulePanel;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Exercises Quadrel's panel through the test host. Each test gets a fresh 100×60 panel from the
// fixture, delivers pin values by index in this enum's order, then either renders into a
// call-recording context or drives the pointer and reads what the host recorded. Render checks
// read the recorded calls as text lines or through figureOf, and pick objects by the ids the
// context hands out in creation order: 5 for the gradient brush, 7 for the text format. Pin values
// stay in the fixture's panel between loop cases, so each case redelivers the pins it depends on.
enum Pin : int32_t {
    cornerRadius, roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight, topColor, bottomColor,
    pressed, text, textColor, fontFamily, labelSize, pinCount
};
// Names in enum order, so index i names pin i; sent() passes this list to sentValues to turn what
// the host received into strings such as "pressed=true".
const std::vector<std::string> pinNames = {
    "cornerRadius", "roundTopLeft", "roundTopRight", "roundBottomLeft", "roundBottomRight", "topColor",
    "bottomColor", "pressed", "text", "textColor", "fontFamily", "labelSize"};

// The flag bit that makes pointerDown start a press; PointerDownWithoutThePressFlag passes every
// other bit and gets no press.
constexpr int32_t press = 0x10;

// std::to_chars with no format writes the shortest text that reads back as the same float, so
// 30.0f prints as "30" and matches the recorded call lines.
std::string number(float v)
{
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

std::string point(hostabi::Point p)
{
    return "(" + number(p.x) + " " + number(p.y) + ")";
}

// The one figure of the path render filled, written compactly: the start, then "L" and the end
// of each line, "A" and the end and radius of each arc, and "Z" when closed.
std::string figureOf(const CallLoggingContext& context)
{
    // Ids run from 1 to createdObjects() in creation order; the last Path found is kept, and a
    // render that made none yields "not one figure".
    const DrawingObjectRecord* path = nullptr;
    for (int id = 1; id <= context.createdObjects(); ++id)
        if (context.object(id)->kind == DrawingObjectKind::Path)
            path = context.object(id);
    if (!path || path->figures.size() != 1)
        return "not one figure";
    const PathFigureRecord& f = path->figures[0];
    // figureBegin 0 is the only value the expected figures use; any other value is marked "hollow"
    // so the string comparison fails visibly.
    std::string out = point(f.start) + (f.figureBegin == 0 ? "" : " hollow");
    for (const PathSegmentRecord& s : f.segments) {
        if (!s.arc) {
            out += " L" + point(s.point);
            continue;
        }
        const hostabi::ArcSegment& a = s.arcSegment;
        out += " A" + point(a.end) + "r" + number(a.radii.width);
        // Every arc must have equal radii and the same rotation, sweep direction and arc size as
        // the arcs in the call-by-call log; any difference appends "?" instead of passing
        // silently.
        if (a.radii.height != a.radii.width || a.rotationDegrees != 1.5707964f || a.sweepDirection != 1 ||
            a.arcSize != 0)
            out += "?";
    }
    // Z needs all three: the figure ended, its end flag is 1 and the sink was closed; an open
    // figure compares unequal.
    if (f.ended && f.figureEnd == 1 && path->sinkClosed)
        out += " Z";
    return out;
}

// The panel is arranged at 0,0 to 100,60, so expectations use width 100 and height 60 unless a
// test calls arrange.
class QuadrelPanel : public testing::Test {
protected:
    std::vector<std::string> sent() const { return pmtest::sentValues(p.host, pinNames); }
    // Drops what the host has recorded so far, so the checks that follow see only later calls.
    void clear() { p.host.clearRecords(); }

    ModulePanel p{"Quadrel", u"My Quadrel", {0, 0, 100, 60}};
};

TEST_F(QuadrelPanel, IsAnEarlierRevisionPanelWithTwelvePins)
{
    EXPECT_EQ(p.panel.setHostResult(), 0);
    EXPECT_EQ(p.panel.initializeResult(), 0);
    EXPECT_EQ(p.panel.graphicsLevel(), 2);
    // The description's defaults fit the pins: a checking build stops on a pin whose data
    // type does not match.
    EXPECT_EQ(p.deliverDescribedDefaults("My Quadrel"), 0);
    // pinCount is one past the last pin, so a delivery to it is refused with -1.
    EXPECT_EQ(p.panel.deliverFloat(pinCount, 1.0f), -1);
}

TEST_F(QuadrelPanel, PinChangesRepaintExceptPressed)
{
    for (int32_t pin = 0; pin < pinCount; ++pin) {
        SCOPED_TRACE(pinNames[static_cast<size_t>(pin)]);
        clear();
        int32_t r = 0;
        // Each pin gets a value of its own kind: floats for radius and label size, bools for the
        // corner flags and pressed, text for the colours, the label and the font.
        if (pin == cornerRadius || pin == labelSize)
            r = p.panel.deliverFloat(pin, 3.0f);
        else if ((pin >= roundTopLeft && pin <= roundBottomRight) || pin == pressed)
            r = p.panel.deliverBool(pin, true);
        else
            r = p.panel.deliverText(pin, u"FF00FF00");
        EXPECT_EQ(r, 0);
        // Every pin change except pressed asks the host for exactly one repaint, and no delivery
        // sends anything back.
        EXPECT_EQ(p.host.invalidations().size(), pin == pressed ? 0u : 1u);
        EXPECT_THAT(sent(), IsEmpty());
    }
}

// ---- render ----------------------------------------------------------------------------

TEST_F(QuadrelPanel, RoundedFigureGradientAndLabelCallByCall)
{
    // All four corners are round and the radius is capped at 30, so the top edge runs from x 30 to
    // 70 and the bottom edge from 70 back to 30.
    p.panel.deliverFloat(cornerRadius, 40.0f);
    for (int32_t corner = roundTopLeft; corner <= roundBottomRight; ++corner)
        p.panel.deliverBool(corner, true);
    p.panel.deliverText(topColor, u"FF00FF00");
    p.panel.deliverText(bottomColor, u"FF0000FF");
    p.panel.deliverText(text, u"Q");
    p.panel.deliverText(textColor, u"000000");
    p.panel.deliverText(fontFamily, u"Sans");
    // labelSize 1 on this 100×60 panel gives the font size 1.5 seen in createTextFormat: 1 × 100 ×
    // 60 × 0.00025.
    p.panel.deliverFloat(labelSize, 1.0f);
    CallLoggingContext context;
    EXPECT_EQ(p.panel.render(context.object()), 0);
    // radius = min(40, 100 / 2, 60 / 2) = 30; the line to the bottom-right corner has length 0.
    EXPECT_THAT(context.lines(),
                ElementsAre("getFactory() -> factory#1",
                            "factory#1.createPathGeometry() -> path#2",
                            "factory#1.released()",
                            "path#2.openSink() -> sink#3",
                            "sink#3.beginFigure((0 30), 0)",
                            "sink#3.addArc((30 0), (30 30), 1.5707964, 1, 0)",
                            "sink#3.addLine((70 0))",
                            "sink#3.addArc((100 30), (30 30), 1.5707964, 1, 0)",
                            "sink#3.addLine((100 30))",
                            "sink#3.addArc((70 60), (30 30), 1.5707964, 1, 0)",
                            "sink#3.addLine((30 60))",
                            "sink#3.addArc((0 30), (30 30), 1.5707964, 1, 0)",
                            "sink#3.endFigure(1)",
                            "sink#3.close()",
                            "createGradientStopCollection([(0 (0 1 0 1)) (1 (0 0 1 1))], 2) -> stops#4",
                            "createLinearGradientBrush((1 0) (1 60), 1 [1 0 0 1 0 0], stops#4) -> brush#5",
                            "stops#4.released()",
                            "fillGeometry(path#2, brush#5, null)",
                            "getFactory() -> factory#6",
                            "factory#6.createTextFormat(\"Sans\", null, 400, 0, 5, 1.5, null) -> format#7",
                            "factory#6.released()",
                            "format#7.setParagraphAlignment(2)",
                            "format#7.setTextAlignment(2)",
                            "createSolidColorBrush((0 0 0 1)) -> brush#8",
                            "drawText(\"Q\", 1, format#7, (0 0 100 60), brush#8, 0)",
                            "brush#8.released()",
                            "format#7.released()",
                            "brush#5.released()",
                            "sink#3.released()",
                            "path#2.released()"));
    // Every object render created, the factories, stops and sink included, is released before it
    // returns, and the context holds no references.
    EXPECT_EQ(context.liveObjects(), 0);
    EXPECT_EQ(context.contextReferences(), 0);
}

TEST_F(QuadrelPanel, FigureInWholeUnitsFromTheOrigin)
{
    struct Case {
        const char* what;
        hostabi::Rect rect;
        float cornerRadius;
        bool corners[4]; // top-left, top-right, bottom-left, bottom-right
        std::string figure;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 12.9 truncates to 12. A 25-wide panel caps the radius at 12.5, truncated to 12. 1e20 caps at
    // min(100, 60) / 2 = 30. A negative radius, NaN or a negative width all give radius 0, and a
    // round corner then still emits a zero-radius arc at its corner point. Rects are left, top,
    // right, bottom, and the figure starts at (0 0) wherever the rect lies.
    const Case cases[] = {
        {"square corners", {0, 0, 100, 60}, 40, {false, false, false, false},
         "(0 0) L(100 0) L(100 60) L(0 60) Z"},
        {"radius truncated", {0, 0, 100, 60}, 12.9f, {true, true, true, true},
         "(0 12) A(12 0)r12 L(88 0) A(100 12)r12 L(100 48) A(88 60)r12 L(12 60) A(0 48)r12 Z"},
        {"capped at half of 25", {0, 0, 25, 60}, 40, {true, false, false, false},
         "(0 12) A(12 0)r12 L(25 0) L(25 60) L(0 60) Z"},
        {"width truncated", {0, 0, 100.9f, 60.5f}, 0, {false, false, false, false},
         "(0 0) L(100 0) L(100 60) L(0 60) Z"},
        {"origin at (0, 0) wherever the panel is", {10, 20, 110, 80}, 0, {false, false, false, false},
         "(0 0) L(100 0) L(100 60) L(0 60) Z"},
        {"top-right and bottom-left", {0, 0, 100, 60}, 10, {false, true, true, false},
         "(0 0) L(90 0) A(100 10)r10 L(100 60) L(10 60) A(0 50)r10 Z"},
        {"negative radius: square corners", {0, 0, 100, 60}, -5, {true, true, true, true},
         "(0 0) A(0 0)r0 L(100 0) A(100 0)r0 L(100 60) A(100 60)r0 L(0 60) A(0 60)r0 Z"},
        {"not a number: radius 0", {0, 0, 100, 60}, nan, {true, false, false, false},
         "(0 0) A(0 0)r0 L(100 0) L(100 60) L(0 60) Z"},
        {"huge: capped", {0, 0, 100, 60}, 1e20f, {false, false, false, true},
         "(0 0) L(100 0) L(100 30) A(70 60)r30 L(0 60) Z"},
        {"negative width: no negative radius", {0, 0, -10, 60}, 20, {true, false, false, false},
         "(0 0) A(0 0)r0 L(-10 0) L(-10 60) L(0 60) Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.panel.arrange(c.rect);
        p.panel.deliverFloat(cornerRadius, c.cornerRadius);
        p.panel.deliverBool(roundTopLeft, c.corners[0]);
        p.panel.deliverBool(roundTopRight, c.corners[1]);
        p.panel.deliverBool(roundBottomLeft, c.corners[2]);
        p.panel.deliverBool(roundBottomRight, c.corners[3]);
        CallLoggingContext context;
        p.panel.render(context.object());
        EXPECT_EQ(figureOf(context), c.figure);
        EXPECT_EQ(context.liveObjects(), 0);
    }
}

TEST_F(QuadrelPanel, LabelIsLaidOutInTheFullRectangle)
{
    // The figure uses whole units, but the rectangle given to drawText is the arranged rect
    // exactly, fraction and offset included.
    p.panel.arrange({0.5f, 0, 100.9f, 60});
    // One character outside the 16-bit range reaches drawText as four UTF-8 bytes with length 4.
    p.panel.deliverText(text, u"\U0001F600");
    CallLoggingContext context;
    p.panel.render(context.object());
    EXPECT_THAT(context.lines(), testing::Contains("drawText(\"\\xF0\\x9F\\x98\\x80\", 4, format#7, (0.5 0 100.9 60), "
                                                   "brush#8, 0)"));
    // The gradient runs down the figure: from y 0 to H.
    EXPECT_THAT(context.lines(),
                testing::Contains(testing::StartsWith("createLinearGradientBrush((1 0) (1 60), 1 [1 0 0 1 0 0]")));
}

TEST_F(QuadrelPanel, GradientColoursNeedAlphaWhileTheLabelColourDoesNot)
{
    struct Case {
        std::u16string top, bottom;
        hostabi::Color topStop, bottomStop;
    };
    // Eight digits are alpha, red, green, blue; six digits leave alpha at 0. In 8000FF00, alpha is
    // 0x80 / 255, written here as 0x1.010102p-1f. "0" gives all zeros, and an empty bottom repeats
    // the top stop, zeros when the top is empty too.
    const Case cases[] = {
        {u"FF00FF00", u"FFFF0000", {0, 1, 0, 1}, {1, 0, 0, 1}},
        {u"00FF00", u"FF0000", {0, 1, 0, 0}, {1, 0, 0, 0}}, // six digits: alpha 0
        {u"FF00FF00", u"", {0, 1, 0, 1}, {0, 1, 0, 1}},     // empty bottom: a flat fill
        {u"8000FF00", u"0", {0, 1, 0, 0x1.010102p-1f}, {0, 0, 0, 0}},
        {u"", u"", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top.begin(), c.top.end()) + " / " + std::string(c.bottom.begin(), c.bottom.end()));
        p.panel.deliverText(topColor, c.top);
        p.panel.deliverText(bottomColor, c.bottom);
        CallLoggingContext context;
        p.panel.render(context.object());
        // Id 5 is the gradient brush in the creation order of the call-by-call log: factory, path,
        // sink, stops, brush.
        const DrawingObjectRecord* gradient = context.object(5);
        ASSERT_TRUE(gradient && gradient->kind == DrawingObjectKind::GradientBrush);
        ASSERT_EQ(gradient->stops.size(), 2u);
        EXPECT_EQ(gradient->stops[0].position, 0.0f);
        EXPECT_EQ(gradient->stops[1].position, 1.0f);
        // Each channel is compared on its own, so a failure names the channel that differs.
        for (auto [got, want] : {std::pair{gradient->stops[0].color, c.topStop}, {gradient->stops[1].color, c.bottomStop}}) {
            EXPECT_EQ(got.r, want.r);
            EXPECT_EQ(got.g, want.g);
            EXPECT_EQ(got.b, want.b);
            EXPECT_EQ(got.a, want.a);
        }
    }
    // The label colour keeps the six-digit rule: opaque.
    p.panel.deliverText(textColor, u"00FF00");
    CallLoggingContext context;
    p.panel.render(context.object());
    EXPECT_THAT(context.lines(), testing::Contains("createSolidColorBrush((0 1 0 1)) -> brush#8"));
}

TEST_F(QuadrelPanel, LabelSizeGrowsWithTheArea)
{
    struct Case {
        hostabi::Rect rect;
        float labelSize;
        float fontSize;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // fontSize is labelSize × 0.00025 × width × height on the truncated sides, with a floor of
    // 0.01. So 1 on 200×120 gives 6, 10 on 100×60 gives 15, and 0.009 gives 0.00135, raised to
    // 0.01 as 0, −4 and NaN are. labelSize 0.01 gives 0.015, just above the floor.
    const Case cases[] = {
        {{0, 0, 100, 60}, 1, 1.5f},    {{0, 0, 200, 120}, 1, 6.0f},   {{0, 0, 100, 60}, 10, 15.0f},
        {{0, 0, 100.9f, 60.9f}, 1, 1.5f}, // the truncated sides
        {{0, 0, 100, 60}, 0, 0.01f},   {{0, 0, 100, 60}, -4, 0.01f},  {{0, 0, 100, 60}, nan, 0.01f},
        {{0, 0, 100, 60}, 0.009f, 0.01f}, {{0, 0, 100, 60}, 0.01f, (0.01f * 0.1f) * (((60 * 0.05f) * 100) * 0.05f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.right << " x " << c.rect.bottom << ", " << c.labelSize);
        p.panel.arrange(c.rect);
        p.panel.deliverFloat(labelSize, c.labelSize);
        CallLoggingContext context;
        p.panel.render(context.object());
        // Id 7 is the text format, created right after the second factory.
        const DrawingObjectRecord* format = context.object(7);
        ASSERT_TRUE(format && format->kind == DrawingObjectKind::TextFormat);
        EXPECT_FLOAT_EQ(format->fontSize, c.fontSize);
    }
}

TEST_F(QuadrelPanel, RenderAllocatesNothing)
{
    // The trace names how allocations are counted, so a failure says which mechanism saw them.
    SCOPED_TRACE(AllocationCounter::mechanism());
    p.panel.deliverFloat(cornerRadius, 10.0f);
    p.panel.deliverBool(roundTopLeft, true);
    p.panel.deliverText(topColor, u"FF5080C0");
    p.panel.deliverText(bottomColor, u"FF203050");
    p.panel.deliverText(text, u"Quadrel");
    p.panel.deliverText(fontFamily, u"DejaVu Sans");
    // With a short label, render makes no allocation at all.
    EXPECT_EQ(p.allocationsInRender(), 0u);
    // A label too long to be held inline is what the drawing call requires: the counter sees it.
    p.panel.deliverText(text, u"Quadrel, a gradient panel");
    EXPECT_GT(p.allocationsInRender(), 0u);
}

// ---- pointer ---------------------------------------------------------------------------

TEST_F(QuadrelPanel, PressHoldsPressedWhileCapturedWithoutRepainting)
{
    // A down with the press flag sends pressed=true and takes the capture exactly once; pressed
    // never asks for a repaint.
    EXPECT_EQ(p.panel.pointerDown(press, {5, 5}), 0);
    EXPECT_THAT(sent(), ElementsAre("pressed=true"));
    EXPECT_EQ(p.host.setCaptureCalls(), 1);
    EXPECT_TRUE(p.host.captured());
    // Moves are the base's: nothing happens.
    EXPECT_EQ(p.panel.pointerMove(0x10000, {5, 50}), 0);
    clear();
    EXPECT_EQ(p.panel.pointerDown(press, {5, 5}), 0);
    EXPECT_THAT(sent(), IsEmpty()) << "sent only when it changes";

    // Release sends pressed=false, gives up the capture once and asks for no repaint.
    EXPECT_EQ(p.panel.pointerUp(0, {5, 5}), 0);
    EXPECT_THAT(sent(), ElementsAre("pressed=false"));
    EXPECT_EQ(p.host.releaseCaptureCalls(), 1);
    EXPECT_FALSE(p.host.captured());
    EXPECT_THAT(p.host.invalidations(), IsEmpty());

    clear();
    // With nothing pressed, pointerUp returns -1 and touches neither the pins nor the capture.
    EXPECT_EQ(p.panel.pointerUp(0, {5, 5}), -1);
    EXPECT_THAT(sent(), IsEmpty());
    EXPECT_EQ(p.host.releaseCaptureCalls(), 0);
}

TEST_F(QuadrelPanel, PointerDownWithoutThePressFlagChangesNothing)
{
    // ~press sets every flag bit except the press bit, so no other flag starts a press.
    EXPECT_EQ(p.panel.pointerDown(~press, {5, 5}), 0);
    EXPECT_THAT(sent(), IsEmpty());
    EXPECT_EQ(p.host.setCaptureCalls(), 0);
    EXPECT_THAT(p.host.invalidations(), IsEmpty());
    EXPECT_EQ(p.panel.pointerUp(0, {5, 5}), -1);
}

TEST_F(QuadrelPanel, LosingTheCaptureRefusesTheRelease)
{
    p.panel.pointerDown(press, {5, 5});
    // The host reports the capture as lost before the release; pointerUp then returns -1 and sends
    // nothing.
    p.host.setCaptured(false);
    clear();
    EXPECT_EQ(p.panel.pointerUp(0, {5, 5}), -1);
    EXPECT_THAT(sent(), IsEmpty());
}

} // namespace
