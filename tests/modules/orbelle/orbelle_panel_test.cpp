// Orbelle's panel, loaded from Orbelle.pmx through the host library: its pins and their
// callbacks, what render draws (call by call, through the recording context), and what the
// pointer operations send, repaint and capture.

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "module_panel.h"
#include "drawing/call_logging_context.h"

using namespace pmhost;
namespace hostabi = pmhost::abi;
using pmtest::ModulePanel;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Pin indices.
enum Pin : int32_t {
    // Indices into the panel's pins, in the same order as pinNames; pinCount is one past the last
    // pin, so it serves both as the loop bound and as an index the panel must refuse.
    dragValue, fineValue, secondColor, haloColor, circleColor, circleScale, pressed, hover, text,
    alternateText, useAlternateText, textColor, fontFamily, labelSize, hoverEnable, lit, active,
    pressY, dragBase, dragMinimum, dragMaximum, pinCount
};
// Indexed by Pin, so its order and its pinCount entries must track the enum; sentValues uses it to
// turn each transmitted pin id into a name, giving strings such as "pressY=100".
const std::vector<std::string> pinNames = {
    "dragValue", "fineValue", "secondColor", "haloColor", "circleColor", "circleScale", "pressed",
    "hover", "text", "alternateText", "useAlternateText", "textColor", "fontFamily", "labelSize",
    "hoverEnable", "lit", "active", "pressY", "dragBase", "dragMinimum", "dragMaximum"};

// Pointer flags.
constexpr int32_t press = 0x10;
// The drag flags are separate bits and are combined, as in plainDrag | fineDrag below; a
// pointerMove carrying neither drag flag does nothing and returns 0.
constexpr int32_t plainDrag = 0x10000;
// Only matters together with fineDrag: each unit of movement then moves fineValue by 0.001 instead
// of 0.005, so a 10-unit move from 0.5 gives 0.51 rather than 0.55.
constexpr int32_t finerStep = 0x20000;
constexpr int32_t fineDrag = 0x40000;

// Each test gets a fresh 100 x 60 panel in p; p.host keeps what the panel sent, repainted and
// captured until clear() forgets it.
class OrbellePanel : public testing::Test {
protected:
    // The panel's transmissions so far, in order, as name=value strings.
    std::vector<std::string> sent() const { return pmtest::sentValues(p.host, pinNames); }
    // Forgets what was sent and repainted so far.
    void clear() { p.host.clearRecords(); }
    // Renders into a fresh recording context; every object must be gone by the end.
    std::vector<std::string> render()
    {
        // A new context for each call, so the object numbers in the expected lines (brush#1,
        // factory#4, format#5) count from 1 for every render.
        CallLoggingContext context;
        EXPECT_EQ(p.panel.render(context.object()), 0);
        EXPECT_EQ(context.liveObjects(), 0);
        // Besides its own objects, the panel must also give back every reference it took on the
        // context itself.
        EXPECT_EQ(context.contextReferences(), 0);
        return context.lines();
    }

    // The rectangle is left, top, right, bottom, as arrange({10, 20, 50, 140}) below shows for a
    // 40 x 120 panel at (10, 20).
    ModulePanel p{"Orbelle", u"Orbelle", {0, 0, 100, 60}};
};

TEST_F(OrbellePanel, IsACurrentRevisionPanelWithTwentyOnePins)
{
    EXPECT_EQ(p.panel.setHostResult(), 0);
    EXPECT_EQ(p.panel.initializeResult(), 0);
    EXPECT_EQ(p.panel.graphicsLevel(), 4);
    // The description's defaults fit the pins: a checking build stops on a pin whose data
    // type does not match.
    EXPECT_EQ(p.deliverDescribedDefaults("Orbelle"), 0);
    // pinCount names no pin, so both the delivery and the notification must report -1.
    EXPECT_EQ(p.panel.deliverFloat(pinCount, 1.0f), -1);
    EXPECT_EQ(p.panel.notifyPin(pinCount), -1);
}

TEST_F(OrbellePanel, PinChangesRepaintExceptTheDragValuesAndTheScale)
{
    // One pass per pin, each starting from cleared records so that the counts below belong to that
    // pin alone.
    for (int32_t pin = 0; pin < pinCount; ++pin) {
        SCOPED_TRACE(pinNames[static_cast<size_t>(pin)]);
        clear();
        // A value of the pin's type that differs from the initial one.
        int32_t r = 0;
        // The pin's data type decides the call; the default branch covers the text pins (the
        // colours, text, alternateText, textColor, fontFamily), and "FF00FF" reads as both a
        // colour and a plain text.
        switch (pin) {
        case dragValue: case fineValue: case circleScale: case labelSize: case pressY: case dragBase:
        case dragMinimum: case dragMaximum:
            r = p.panel.deliverFloat(pin, 0.25f);
            break;
        case pressed: case hover: case useAlternateText: case hoverEnable: case lit: case active:
            r = p.panel.deliverBool(pin, true);
            break;
        default:
            r = p.panel.deliverText(pin, u"FF00FF");
        }
        EXPECT_EQ(r, 0);
        // Only dragValue, fineValue and circleScale change nothing visible without a repaint;
        // every other pin gives exactly one invalidation, and false there stands for the whole
        // panel.
        const bool quiet = pin == dragValue || pin == fineValue || pin == circleScale;
        EXPECT_EQ(p.host.invalidations().size(), quiet ? 0u : 1u);
        if (!quiet) {
            EXPECT_FALSE(p.host.invalidations()[0]) << "the whole panel";
        }
        EXPECT_THAT(sent(), IsEmpty()) << "values from the host are not sent back";
    }
}

// ---- render ----------------------------------------------------------------------------

TEST_F(OrbellePanel, NothingShownStillMakesATextFormat)
{
    p.panel.deliverText(text, u"Orb");
    p.panel.deliverText(fontFamily, u"Serif");
    // Even with nothing shown, render creates the text format: the factory is released as soon as
    // the format exists, and the format is released last. Size 24 is d itself, since labelSize is
    // still 0.
    EXPECT_THAT(render(), ElementsAre("getFactory() -> factory#1",
                                      "factory#1.createTextFormat(\"Serif\", null, 400, 0, 5, 24, null) -> format#2",
                                      "factory#1.released()",
                                      "format#2.setParagraphAlignment(2)",
                                      "format#2.setTextAlignment(2)",
                                      "format#2.released()"));
}

TEST_F(OrbellePanel, LitPaintsHaloDiscAndLabelInTheLayoutGeometry)
{
    p.panel.deliverBool(lit, true);
    p.panel.deliverText(secondColor, u"0000FF");
    p.panel.deliverText(haloColor, u"FF0000");
    p.panel.deliverText(circleColor, u"00FF00");
    p.panel.deliverFloat(circleScale, 0.5f);
    p.panel.deliverText(text, u"Orb");
    p.panel.deliverText(textColor, u"FFFFFF");
    p.panel.deliverText(fontFamily, u"Sans");
    p.panel.deliverFloat(labelSize, 1.0f);
    // 100 x 60: m = 60, d = 24, centre (50, 30), halo radius 26.4, disc radius 60 x 0.5 x 0.44,
    // font size 1 x 0.16 x 24. The second colour's brush paints nothing.
    EXPECT_THAT(render(),
                ElementsAre("createSolidColorBrush((0 0 1 1)) -> brush#1",
                            "brush#1.released()",
                            "createSolidColorBrush((1 0 0 1)) -> brush#2",
                            "fillEllipse((50 30) 26.4 26.4, brush#2)",
                            "brush#2.released()",
                            "createSolidColorBrush((0 1 0 1)) -> brush#3",
                            "fillEllipse((50 30) 13.2 13.2, brush#3)",
                            "brush#3.released()",
                            "getFactory() -> factory#4",
                            "factory#4.createTextFormat(\"Sans\", null, 400, 0, 5, 3.84, null) -> format#5",
                            "factory#4.released()",
                            "format#5.setParagraphAlignment(2)",
                            "format#5.setTextAlignment(2)",
                            "createSolidColorBrush((1 1 1 1)) -> brush#6",
                            "drawText(\"Orb\", 3, format#5, (0 0 100 60), brush#6, 0)",
                            "brush#6.released()",
                            "format#5.released()"));
}

TEST_F(OrbellePanel, GeometryFollowsTheLayoutRectangle)
{
    // 40 x 120 at (10, 20): m = 40, d = 16, centre (30, 80); circleScale 1 covers the halo.
    p.panel.arrange({10, 20, 50, 140});
    p.panel.deliverBool(lit, true);
    p.panel.deliverFloat(circleScale, 1.0f);
    const auto lines = render();
    EXPECT_THAT(lines, testing::Contains("fillEllipse((30 80) 17.6 17.6, brush#2)"));
    EXPECT_THAT(lines, testing::Contains("fillEllipse((30 80) 17.6 17.6, brush#3)"));
    EXPECT_THAT(lines, testing::Contains("factory#4.createTextFormat(\"\", null, 400, 0, 5, 16, null) -> format#5"));
    // The text is still empty here, so drawText gets length 0 and the whole layout rectangle as
    // its box.
    EXPECT_THAT(lines, testing::Contains("drawText(\"\", 0, format#5, (10 20 50 140), brush#6, 0)"));
}

TEST_F(OrbellePanel, LabelFontSizeFromLabelSize)
{
    struct Case {
        float labelSize;
        float fontSize;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // d = 24 on the 100 x 60 panel.
    for (const Case& c : {Case{0.0f, 24.0f}, Case{0.005f, 24.0f}, Case{-3.0f, 24.0f}, Case{nan, 24.0f},
                          Case{1.0f, 3.84f}, Case{0.01f, 0.01f * 0.16f * 24.0f}, Case{0.0099f, 24.0f}, Case{10.0f, 38.4f},
                          Case{10.5f, 10.0f}, Case{20.0f, 10.0f}}) {
        SCOPED_TRACE(c.labelSize);
        p.panel.deliverFloat(labelSize, c.labelSize);
        CallLoggingContext context;
        p.panel.render(context.object());
        // With nothing shown the only records are the factory (1) and the format (2), so the
        // format is object 2.
        const DrawingObjectRecord* format = context.object(2); // nothing shown: factory, format
        ASSERT_TRUE(format && format->kind == DrawingObjectKind::TextFormat);
        EXPECT_FLOAT_EQ(format->fontSize, c.fontSize);
    }
}

TEST_F(OrbellePanel, ShownWhenHoveredIfEnabledWhenHoveredWhilePressedOrWhenLit)
{
    struct Case {
        bool hoverEnable, hover, pressed, lit;
        bool shown;
        bool secondBrush;
    };
    // The rows follow shown = lit or (hover and (hoverEnable or pressed)); the second colour's
    // brush appears in every shown row except the one where all four inputs are on.
    const Case cases[] = {
        {false, false, false, false, false, false}, {true, false, false, false, false, false},
        {false, true, false, false, false, false},  {false, false, true, false, false, false},
        {true, true, false, false, true, true},     {false, true, true, false, true, true},
        {true, false, true, false, false, false},   {false, false, false, true, true, true},
        {true, true, true, false, true, true},      {true, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hoverEnable " << c.hoverEnable << ", hover " << c.hover << ", pressed "
                                        << c.pressed << ", lit " << c.lit);
        p.panel.deliverBool(hoverEnable, c.hoverEnable);
        p.panel.deliverBool(hover, c.hover);
        p.panel.deliverBool(pressed, c.pressed);
        p.panel.deliverBool(lit, c.lit);
        CallLoggingContext context;
        p.panel.render(context.object());
        int ellipses = 0, texts = 0, brushes = 0, formats = 0;
        for (const DrawCall& call : context.calls()) {
            ellipses += call.op == "fillEllipse";
            texts += call.op == "drawText";
            brushes += call.op == "createSolidColorBrush";
            formats += call.op == "createTextFormat";
        }
        EXPECT_EQ(ellipses, c.shown ? 2 : 0);
        EXPECT_EQ(texts, c.shown ? 1 : 0);
        // A shown panel uses three brushes (halo, disc, label), plus one when the second colour's
        // brush is made; the text format is created on every render.
        EXPECT_EQ(brushes, (c.shown ? 3 : 0) + (c.secondBrush ? 1 : 0));
        EXPECT_EQ(formats, 1);
        EXPECT_EQ(context.liveObjects(), 0);
    }
}

TEST_F(OrbellePanel, LabelIsTheAlternateTextWhenChosenInUtf8)
{
    p.panel.deliverBool(lit, true);
    // The label is converted as a whole (a surrogate pair is one 4-byte character); the font
    // family is read as the text pin reads UTF-8 (each code unit on its own).
    p.panel.deliverText(text, u"Caf\u00e9");
    p.panel.deliverText(alternateText, u"\U0001F600!");
    p.panel.deliverText(fontFamily, u"\U0001F600");
    auto drawn = [&] {
        CallLoggingContext context;
        p.panel.render(context.object());
        std::vector<std::string> found;
        for (const DrawCall& call : context.calls())
            if (call.op == "drawText" || call.op == "createTextFormat")
                found.push_back(call.line);
        return found;
    };
    EXPECT_THAT(drawn(), ElementsAre(testing::HasSubstr("createTextFormat(\"\\xED\\xA0\\xBD\\xED\\xB8\\x80\""),
                                     testing::StartsWith("drawText(\"Caf\\xC3\\xA9\", 5,")));
    p.panel.deliverBool(useAlternateText, true);
    // Only the drawn text switches; the font family line is left unchecked.
    EXPECT_THAT(drawn(), ElementsAre(testing::_, testing::StartsWith("drawText(\"\\xF0\\x9F\\x98\\x80!\", 5,")));
}

TEST_F(OrbellePanel, RenderAllocatesNothing)
{
    SCOPED_TRACE(AllocationCounter::mechanism());
    p.panel.deliverBool(lit, true);
    p.panel.deliverText(text, u"Orbelle");
    p.panel.deliverText(fontFamily, u"DejaVu Sans");
    p.panel.deliverText(haloColor, u"80FF8000");
    // A 7-character label with a halo colour that includes alpha renders without a single
    // allocation on the calling thread.
    EXPECT_EQ(p.allocationsInRender(), 0u);
    // A label too long to be held inline is what the drawing call requires: the counter sees it.
    p.panel.deliverText(text, u"Orbelle, a round indicator");
    EXPECT_GT(p.allocationsInRender(), 0u);
}

// ---- pointer ---------------------------------------------------------------------------

TEST_F(OrbellePanel, PressCapturesAndRaisesPressedAndActive)
{
    EXPECT_EQ(p.panel.pointerDown(press, {50, 100}), 0);
    // The order is pressY, then pressed, then active; the press captures once and repaints once.
    EXPECT_THAT(sent(), ElementsAre("pressY=100", "pressed=true", "active=true"));
    EXPECT_EQ(p.host.setCaptureCalls(), 1);
    EXPECT_TRUE(p.host.captured());
    EXPECT_EQ(p.host.invalidations().size(), 1u);

    // A second press sends only what changed.
    clear();
    EXPECT_EQ(p.panel.pointerDown(press, {50, 100}), 0);
    // pressed and active are already true and pressY equals 100 again, so no pin changes and
    // nothing is sent.
    EXPECT_THAT(sent(), IsEmpty());
}

TEST_F(OrbellePanel, PointerDownWithoutThePressFlagOnlySetsPressY)
{
    EXPECT_EQ(p.panel.pointerDown(plainDrag | fineDrag, {10, 40}), 0);
    // Only pressY changes; without the press flag there is no capture and no repaint.
    EXPECT_THAT(sent(), ElementsAre("pressY=40"));
    EXPECT_EQ(p.host.setCaptureCalls(), 0);
    EXPECT_THAT(p.host.invalidations(), IsEmpty());
    // Not captured, so the release is refused.
    EXPECT_EQ(p.panel.pointerUp(0, {10, 40}), -1);
}

TEST_F(OrbellePanel, PlainDragCountsUnitsAboveThePressFromDragBase)
{
    // A maximum of 100 keeps the values in this test from being bounded.
    p.panel.deliverFloat(dragMaximum, 100.0f);
    p.panel.deliverFloat(dragBase, 5.0f);
    p.panel.pointerDown(press, {0, 100});
    clear();
    // trunc(100 - 90.7) + 5.
    EXPECT_EQ(p.panel.pointerMove(plainDrag, {0, 90.7f}), 0);
    // The first move also sends hover=true, ahead of dragValue, and repaints once.
    EXPECT_THAT(sent(), ElementsAre("hover=true", "dragValue=14"));
    EXPECT_EQ(p.host.invalidations().size(), 1u);
    // Below the press the value falls; trunc goes towards zero.
    clear();
    EXPECT_EQ(p.panel.pointerMove(plainDrag, {0, 102.5f}), 0);
    // trunc(100 - 102.5) = trunc(-2.5) = -2, and -2 + 5 = 3.
    EXPECT_THAT(sent(), ElementsAre("dragValue=3"));

    // The release keeps the value as the base of the next drag.
    clear();
    EXPECT_EQ(p.panel.pointerUp(0, {0, 102.5f}), 0);
    EXPECT_THAT(sent(), ElementsAre("dragBase=3", "pressed=false", "active=false"));
    EXPECT_EQ(p.host.releaseCaptureCalls(), 1);
    EXPECT_FALSE(p.host.captured());
    p.panel.pointerDown(press, {0, 50});
    clear();
    p.panel.pointerMove(plainDrag, {0, 40});
    // The next press at 50 starts from dragBase 3: trunc(50 - 40) + 3 = 13.
    EXPECT_THAT(sent(), ElementsAre("dragValue=13"));
}

TEST_F(OrbellePanel, PlainDragSendsOnlyTheBoundedValue)
{
    struct Case {
        float pressAt, moveTo, base, minimum, maximum;
        std::vector<std::string> sent;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {100, 90.7f, 5, 0, 10, {"dragValue=10"}},   // computes 14
        {100, 130, 5, 0, 10, {}},                    // computes -25: 0, the value it already has
        {100, 130, 5, -8, 10, {"dragValue=-8"}},
        {100, 96, 5, 0, 10, {"dragValue=9"}},         // within the bounds
        {100, 90.7f, 5, 20, 10, {"dragValue=10"}},   // minimum above maximum: the maximum
        {100, 99, 0, 20, 10, {"dragValue=10"}},
        {0, -1e30f, 0, -inf, inf, {"dragValue=2147483648"}}, // saturates, no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pressAt << " -> " << c.moveTo << " from " << c.base << " within "
                                        << c.minimum << ".." << c.maximum);
        // A fresh panel for each case, so dragValue starts at its initial value and no earlier
        // drag affects the result.
        ModulePanel q{"Orbelle", u"Orbelle", {0, 0, 100, 60}};
        q.panel.deliverFloat(dragBase, c.base);
        q.panel.deliverFloat(dragMinimum, c.minimum);
        q.panel.deliverFloat(dragMaximum, c.maximum);
        q.panel.pointerDown(press, {0, c.pressAt});
        q.host.clearRecords();
        EXPECT_EQ(q.panel.pointerMove(plainDrag, {0, c.moveTo}), 0);
        auto values = pmtest::sentValues(q.host, pinNames);
        // The first entry is the hover update that a plain drag sends before the value.
        values.erase(values.begin()); // hover=true
        EXPECT_EQ(values, c.sent);
    }
}

TEST_F(OrbellePanel, FineDragMeasuresItsFirstStepFromThePress)
{
    struct Case {
        int32_t flags;
        float expected;
    };
    // 0.5 + (210 - 200) x step: moving down raises the value.
    for (const Case& c : {Case{fineDrag, 0.55f}, Case{fineDrag | finerStep, 0.51f}}) {
        SCOPED_TRACE(c.flags);
        ModulePanel q{"Orbelle", u"Orbelle", {0, 0, 100, 60}};
        q.panel.deliverFloat(fineValue, 0.5f);
        q.panel.pointerDown(press, {0, 200});
        q.host.clearRecords();
        EXPECT_EQ(q.panel.pointerMove(c.flags, {0, 210}), 0);
        // Unlike the plain drag, a fine drag sends no hover update, only fineValue.
        ASSERT_EQ(q.host.transmissions().size(), 1u);
        EXPECT_EQ(q.host.transmissions()[0].pinId, fineValue);
        EXPECT_FLOAT_EQ(*q.host.transmissions()[0].asFloat(), c.expected);
        EXPECT_EQ(q.host.invalidations().size(), 1u);
    }
}

TEST_F(OrbellePanel, FineDragNeverJumpsAcrossPressesOrPanels)
{
    p.panel.deliverFloat(fineValue, 0.5f);
    // A first drag ends far below its press.
    p.panel.pointerDown(press, {0, 0});
    // 40 units down from the press: 0.5 + 40 x 0.005 = 0.7.
    p.panel.pointerMove(fineDrag, {0, 40});
    p.panel.pointerUp(0, {0, 40});
    // Another panel of the process drags elsewhere meanwhile.
    ModulePanel other{"Orbelle", u"Orbelle", {0, 0, 100, 60}};
    // This panel's drag must not shift the next step measured on p.
    other.panel.pointerDown(press, {0, 900});
    other.panel.pointerMove(fineDrag, {0, 700});

    // The next drag starts from its own press: one unit, one step.
    p.panel.pointerDown(press, {0, 300});
    clear();
    // One unit below the new press gives 0.7 + 0.005; the first drag's last position at 40 plays
    // no part.
    p.panel.pointerMove(fineDrag, {0, 301});
    ASSERT_EQ(p.host.transmissions().size(), 1u);
    EXPECT_FLOAT_EQ(*p.host.transmissions()[0].asFloat(), 0.7f + 0.005f);
    // Each step measures from the previous one, and the value stays within 0 to 1.
    clear();
    p.panel.pointerMove(fineDrag, {0, 299});
    // Two units up from the previous position at 301: 0.705 - 2 x 0.005 = 0.695.
    EXPECT_FLOAT_EQ(*p.host.transmissions()[0].asFloat(), 0.695f);
    clear();
    p.panel.pointerMove(fineDrag, {0, 1e9f});
    p.panel.pointerMove(fineDrag, {0, 2e9f});
    // The value is held at 1 and the second move changes nothing, so fineValue=1 is sent only
    // once.
    EXPECT_THAT(sent(), ElementsAre("fineValue=1"));
    clear();
    p.panel.pointerMove(fineDrag, {0, -1e9f});
    EXPECT_THAT(sent(), ElementsAre("fineValue=0"));
}

TEST_F(OrbellePanel, DragsAndReleaseRefuseWithoutCapture)
{
    p.panel.deliverFloat(dragMaximum, 100.0f);
    p.panel.pointerDown(press, {0, 100});
    // The panel checks capture with the host on each drag and release and does not rely on its own
    // earlier press.
    p.host.setCaptured(false); // the host took the capture away
    clear();
    EXPECT_EQ(p.panel.pointerMove(plainDrag, {0, 50}), -1);
    EXPECT_EQ(p.panel.pointerMove(fineDrag, {0, 50}), -1);
    EXPECT_EQ(p.panel.pointerUp(0, {0, 50}), -1);
    // Only the plain drag's hover update; pressed, active and dragBase stay.
    EXPECT_THAT(sent(), ElementsAre("hover=true"));
    EXPECT_EQ(p.host.releaseCaptureCalls(), 0);
    EXPECT_THAT(p.host.invalidations(), IsEmpty());
    // A move without a drag flag does nothing at all.
    EXPECT_EQ(p.panel.pointerMove(press, {0, 10}), 0);
    // One capture query for each of the three refused calls; the move without a drag flag makes
    // none.
    EXPECT_EQ(p.host.getCaptureCalls(), 3);
}

TEST_F(OrbellePanel, HoverRaisesActiveOnlyWhenEnabled)
{
    p.panel.deliverBool(hoverEnable, true);
    clear();
    EXPECT_EQ(p.panel.hover(true), 0);
    EXPECT_THAT(sent(), ElementsAre("hover=true", "active=true"));
    EXPECT_EQ(p.host.invalidations().size(), 1u);
    clear();
    EXPECT_EQ(p.panel.hover(false), 0);
    EXPECT_THAT(sent(), ElementsAre("hover=false", "active=false"));

    p.panel.deliverBool(hoverEnable, false);
    clear();
    p.panel.hover(true);
    EXPECT_THAT(sent(), ElementsAre("hover=true"));
    // Without hoverEnable, active stays put, but the hover change still repaints.
    EXPECT_EQ(p.host.invalidations().size(), 1u);
}

TEST_F(OrbellePanel, LeavingLowersActiveWhileThePressGoesOn)
{
    p.panel.pointerDown(press, {0, 0});
    clear();
    p.panel.hover(false);
    // hover was never raised by the press, so only active falls; capture is kept because the press
    // goes on.
    EXPECT_THAT(sent(), ElementsAre("active=false"));
    EXPECT_TRUE(p.host.captured());
    clear();
    EXPECT_EQ(p.panel.pointerUp(0, {0, 0}), 0);
    // active is already false, and nothing else changes, so the release sends only pressed=false.
    EXPECT_THAT(sent(), ElementsAre("pressed=false"));
}

TEST_F(OrbellePanel, TurningHoverEnableOffLowersActiveAndOnWaitsForTheNextHover)
{
    p.panel.deliverBool(hoverEnable, true);
    p.panel.hover(true);
    clear();
    p.panel.deliverBool(hoverEnable, false);
    // Turning hoverEnable off while hovered lowers active at once and repaints.
    EXPECT_THAT(sent(), ElementsAre("active=false"));
    EXPECT_EQ(p.host.invalidations().size(), 1u);
    clear();
    p.panel.deliverBool(hoverEnable, true);
    // Turning it back on only repaints, like any pin change; active waits for the next hover, and
    // that hover sends just active=true because hover is still true.
    EXPECT_THAT(sent(), IsEmpty());
    EXPECT_EQ(p.host.invalidations().size(), 1u);
    p.panel.hover(true);
    EXPECT_THAT(sent(), ElementsAre("active=true"));
}

} // namespace
