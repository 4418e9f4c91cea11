// The control window's layout without a display: which pins get which control, and how a
// slider maps the pointer to a value across the pin's described range and back; and what its
// field sends for the keys typed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/event_log.h"
#include "patch/patch.h"
#include "windows/control_layout.h"
#include "windows/control_surface.h"

namespace {

using pmhost::ControlKind;
using pmhost::ControlLayout;
using pmhost::ControlRow;
using pmhost::ControlSurface;
using pmhost::PinDescription;
using pmhost::PinDirection;
using pmhost::PinType;
using pmhost::PinValue;

PinDescription pin(int32_t index, const char* name, PinDirection direction, PinType type, PinValue def = {},
                   PinValue min = {}, PinValue max = {})
{
    PinDescription p;
    p.index = index;
    p.name = name;
    p.direction = direction;
    p.type = type;
    p.defaultValue = def;
    p.minimum = min;
    p.maximum = max;
    return p;
}

// A patch of one processor with `pins`, and a panel before it (panels get no rows).
struct OneProcessor {
    explicit OneProcessor(std::vector<PinDescription> pins)
    {
        processor.identifier = "Test Class";
        processor.pins = std::move(pins);
        panel.identifier = "Test Panel";
        panel.kind = pmhost::PluginKind::Panel;
        panel.pins = {pin(0, "shown", PinDirection::In, PinType::Float, 0.0f)};
        pmhost::PatchInstance p;
        p.name = "face";
        p.plugin = &panel;
        p.kind = pmhost::PluginKind::Panel;
        patch.instances.push_back(p);
        pmhost::PatchInstance i;
        i.name = "unit";
        i.plugin = &processor;
        patch.instances.push_back(i);
    }
    pmhost::PluginDescription processor;
    pmhost::PluginDescription panel;
    pmhost::Patch patch;
};

float asFloat(const std::vector<uint8_t>& raw)
{
    float f = 0;
    EXPECT_EQ(raw.size(), 4u);
    std::memcpy(&f, raw.data(), 4);
    return f;
}

int32_t asInt(const std::vector<uint8_t>& raw)
{
    int32_t i = 0;
    EXPECT_EQ(raw.size(), 4u);
    std::memcpy(&i, raw.data(), 4);
    return i;
}

TEST(ControlLayout, EveryProcessorValuePinGetsTheControlOfItsTypeAndStreamsGetNone)
{
    OneProcessor p({pin(0, "audioIn", PinDirection::In, PinType::Audio),
                    pin(1, "level", PinDirection::In, PinType::Float, 0.5f, 0.0f, 1.0f),
                    pin(2, "on", PinDirection::In, PinType::Bool, true),
                    pin(3, "steps", PinDirection::In, PinType::Int, 3, 0, 8),
                    pin(4, "name", PinDirection::In, PinType::Text, std::u16string(u"x")),
                    pin(5, "midiIn", PinDirection::In, PinType::Midi),
                    pin(6, "meter", PinDirection::Out, PinType::Float, 0.0f),
                    pin(7, "busy", PinDirection::Out, PinType::Bool, false)});
    const ControlLayout layout(p.patch);
    const std::vector<std::pair<int32_t, ControlKind>> expected = {
        {-1, ControlKind::Heading}, {1, ControlKind::Slider}, {2, ControlKind::Toggle}, {3, ControlKind::Slider},
        {4, ControlKind::Field},    {6, ControlKind::Readout}, {7, ControlKind::Readout}};
    ASSERT_EQ(layout.rows().size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(layout.rows()[r].pin.instance, 1) << r;
        EXPECT_EQ(layout.rows()[r].pin.pin, expected[r].first) << r;
        EXPECT_EQ(layout.rows()[r].kind, expected[r].second) << r;
    }
    EXPECT_EQ(layout.rows()[0].label, "unit (Test Class)");
    EXPECT_EQ(layout.rowOf({1, 3}), 3);
    EXPECT_EQ(layout.rowOf({1, 0}), -1) << "audio pins have no row";
    EXPECT_EQ(layout.rowOf({0, 0}), -1) << "panels have no rows";
    // Rows lie one under the other, inside the window, and are found by their points.
    for (size_t r = 0; r < layout.rows().size(); ++r) {
        const auto& a = layout.rows()[r].area;
        EXPECT_EQ(layout.rowAt(a.x + 1, a.y + a.height / 2), static_cast<int>(r));
        EXPECT_LE(a.y + a.height, layout.height());
        EXPECT_LE(layout.rows()[r].control.x + layout.rows()[r].control.width, layout.width());
    }
    EXPECT_EQ(layout.rowAt(1, 1), -1);
}

struct RangeCase {
    const char* name;
    PinDescription pin;
    double minimum;
    double maximum;
};

class SliderRange : public testing::TestWithParam<RangeCase> {};

TEST_P(SliderRange, ComesFromTheDescriptionOrAFallbackThatHoldsTheDefault)
{
    const RangeCase& c = GetParam();
    OneProcessor p({c.pin});
    const ControlLayout layout(p.patch);
    const ControlRow& row = layout.rows().at(1);
    EXPECT_EQ(row.minimum, c.minimum);
    EXPECT_EQ(row.maximum, c.maximum);
    // The track's ends are the range's ends.
    const auto low = ControlLayout::sliderValueAt(row, row.control.x);
    const auto high = ControlLayout::sliderValueAt(row, row.control.x + row.control.width - 1);
    if (row.type == PinType::Int) {
        EXPECT_EQ(asInt(low), c.minimum);
        EXPECT_EQ(asInt(high), c.maximum);
    } else {
        EXPECT_FLOAT_EQ(asFloat(low), static_cast<float>(c.minimum));
        EXPECT_FLOAT_EQ(asFloat(high), static_cast<float>(c.maximum));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SliderRange,
    testing::Values(
        RangeCase{"float_described", pin(0, "a", PinDirection::In, PinType::Float, 1.0f, -2.0f, 6.0f), -2, 6},
        RangeCase{"int_described", pin(0, "a", PinDirection::In, PinType::Int, 1, 1, 16), 1, 16},
        RangeCase{"float_unlimited", pin(0, "a", PinDirection::In, PinType::Float, 0.25f), 0, 1},
        RangeCase{"float_default_above", pin(0, "a", PinDirection::In, PinType::Float, 3.0f), 0, 3},
        RangeCase{"float_default_below", pin(0, "a", PinDirection::In, PinType::Float, -0.5f), -0.5, 1},
        RangeCase{"int_unlimited", pin(0, "a", PinDirection::In, PinType::Int, 60), 0, 127},
        RangeCase{"int_only_minimum", pin(0, "a", PinDirection::In, PinType::Int, 200, 100, PinValue{}), 100, 200},
        RangeCase{"float_only_maximum", pin(0, "a", PinDirection::In, PinType::Float, -1.0f, PinValue{}, -0.5f), -1,
                  -0.5},
        RangeCase{"int_single_value", pin(0, "a", PinDirection::In, PinType::Int, 5, 5, 5), 5, 6}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(ControlLayout, ASliderMapsThePointerAcrossItsRangeAndBack)
{
    OneProcessor p({pin(0, "gain", PinDirection::In, PinType::Float, 1.0f, 0.0f, 2.0f),
                    pin(1, "steps", PinDirection::In, PinType::Int, 0, -4, 4)});
    ControlLayout layout(p.patch);
    ControlRow& gain = layout.rows()[1];
    ControlRow& steps = layout.rows()[2];
    const int left = gain.control.x;
    const int span = gain.control.width - 1;

    // Along the track, linearly; outside it, held at the ends.
    EXPECT_FLOAT_EQ(asFloat(ControlLayout::sliderValueAt(gain, left + span / 4)), 2.0f * (span / 4) / span);
    EXPECT_FLOAT_EQ(asFloat(ControlLayout::sliderValueAt(gain, left - 50)), 0.0f);
    EXPECT_FLOAT_EQ(asFloat(ControlLayout::sliderValueAt(gain, left + span + 50)), 2.0f);
    // An int slider moves in whole steps: 3/8 of the way from -4 to 4 is -1.
    EXPECT_EQ(asInt(ControlLayout::sliderValueAt(steps, left + span * 3 / 8)), -1);
    EXPECT_EQ(asInt(ControlLayout::sliderValueAt(steps, left + span / 2)), 0);

    // The knob sits where a value lies, and a press there gives the value back.
    gain.value = pmhost::rawPinValue(0.5f);
    EXPECT_DOUBLE_EQ(ControlLayout::fractionOf(gain), 0.25);
    EXPECT_NEAR(asFloat(ControlLayout::sliderValueAt(gain, ControlLayout::knobX(gain))), 0.5f, 2.0f / span);
    steps.value = pmhost::rawPinValue(int32_t{2});
    EXPECT_EQ(asInt(ControlLayout::sliderValueAt(steps, ControlLayout::knobX(steps))), 2);
    // Values outside the range sit at its ends; none yet, at the minimum.
    gain.value = pmhost::rawPinValue(7.0f);
    EXPECT_EQ(ControlLayout::knobX(gain), left + span);
    gain.value.clear();
    EXPECT_EQ(ControlLayout::knobX(gain), left);
    EXPECT_EQ(ControlLayout::valueText(gain), "");
    gain.value = pmhost::rawPinValue(0.75f);
    EXPECT_EQ(ControlLayout::valueText(gain), "0.75");
}

TEST(ControlLayout, APatchWithoutProcessorValuePinsIsEmpty)
{
    OneProcessor p({pin(0, "audioOut", PinDirection::Out, PinType::Audio)});
    const ControlLayout layout(p.patch);
    EXPECT_TRUE(layout.empty());
    EXPECT_GT(layout.width(), 0);
}

TEST(ControlSurface, AFieldSendsTheWholeCharactersTypedOnEnterAndNothingOnEscape)
{
    OneProcessor p({pin(1, "label", PinDirection::In, PinType::Text)});
    pmhost::PlainValueQueue queue;
    pmhost::ControlSurface surface(p.patch, queue);
    const ControlRow& row = surface.layout().rows().at(static_cast<size_t>(surface.layout().rowOf({1, 1})));
    const int x = row.control.x + 5, y = row.control.y + row.control.height / 2;

    surface.press(x, y);
    ASSERT_TRUE(surface.editing());
    // A control character is not text; Backspace takes a character beyond the first plane whole.
    surface.type(u"ab😀");
    surface.backspace();
    surface.enter();
    EXPECT_FALSE(surface.editing());
    pmhost::CrossingValue sent;
    ASSERT_TRUE(queue.pop(sent));
    EXPECT_EQ(sent.from.instance, pmhost::kFromControls);
    EXPECT_EQ(sent.to, (pmhost::PinRef{1, 1}));
    EXPECT_EQ(pmhost::pinValueFromRaw(PinType::Text, sent.bytes.data(), static_cast<size_t>(sent.size)),
              PinValue(std::u16string(u"ab")));

    surface.press(x, y);
    surface.type(u"zz");
    surface.escape();
    surface.enter();
    EXPECT_FALSE(queue.pop(sent)) << "an edit dropped with Escape sends nothing";
}

struct ScaleCase {
    const char* name;
    PinDescription pin;
    bool logarithmic;
    float middle;  // the value halfway along the track
};

class SliderScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(SliderScale, TimesAndFrequenciesOverDecadesAreLogAndEveryScaleRoundTrips)
{
    const ScaleCase& c = GetParam();
    const pmhost::ControlScale scale = pmhost::scaleOf(c.pin);
    EXPECT_EQ(scale.logarithmic, c.logarithmic);
    EXPECT_NEAR(asFloat(pmhost::valueAtFraction(scale, 0.5)), c.middle, std::fabs(c.middle) * 1e-5 + 1e-6);
    // The track's ends are the range's ends, and a value goes to its place and back.
    EXPECT_FLOAT_EQ(asFloat(pmhost::valueAtFraction(scale, 0)), static_cast<float>(scale.minimum));
    EXPECT_FLOAT_EQ(asFloat(pmhost::valueAtFraction(scale, 1)), static_cast<float>(scale.maximum));
    for (const double f : {0.05, 0.3, 0.77}) {
        const float v = asFloat(pmhost::valueAtFraction(scale, f));
        EXPECT_NEAR(pmhost::fractionOfValue(scale, v), f, 1e-6) << v;
    }
}

PinDescription withUnit(PinDescription p, const char* unit)
{
    p.unit = unit;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SliderScale,
    testing::Values(
        // From 0: the log scale of 1000 to 1 moved down to 0, max (1000^0.5 - 1) / 999 halfway.
        ScaleCase{"ms_from_zero", withUnit(pin(0, "a", PinDirection::In, PinType::Float, 5.0f, 0.0f, 10000.0f), "ms"),
                  true, static_cast<float>(10000 * (std::sqrt(1000.0) - 1) / 999)},
        // Above 0: geometric, the geometric mean halfway.
        ScaleCase{"hz_geometric", withUnit(pin(0, "a", PinDirection::In, PinType::Float, 1000.0f, 20.0f, 20000.0f), "Hz"),
                  true, static_cast<float>(std::sqrt(20.0 * 20000.0))},
        // Less than two decades, no unit of time or frequency, a range below 0: linear.
        ScaleCase{"ms_one_decade", withUnit(pin(0, "a", PinDirection::In, PinType::Float, 50.0f, 10.0f, 200.0f), "ms"),
                  false, 105.0f},
        ScaleCase{"db", withUnit(pin(0, "a", PinDirection::In, PinType::Float, 0.0f, -60.0f, 12.0f), "dB"), false,
                  -24.0f},
        ScaleCase{"no_unit", pin(0, "a", PinDirection::In, PinType::Float, 1.0f, 0.0f, 10000.0f), false, 5000.0f}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST(ControlValues, NumbersReadOutInTheirUnitOrByNameAndTypedNumbersAreHeldToTheRange)
{
    PinDescription time = withUnit(pin(0, "t", PinDirection::In, PinType::Float, 5.0f, 0.0f, 10000.0f), "ms");
    PinDescription mode = pin(0, "m", PinDirection::In, PinType::Int, 0, 0, 2);
    mode.choices = {"low-pass", "high-pass", "band-pass"};
    const pmhost::ControlScale t = pmhost::scaleOf(time);
    const pmhost::ControlScale m = pmhost::scaleOf(mode);
    const pmhost::ControlScale plain = pmhost::scaleOf(pin(0, "p", PinDirection::In, PinType::Float, 0.0f, -1.0f, 1.0f));

    EXPECT_EQ(pmhost::numberText(t, 375), "375 ms");
    EXPECT_EQ(pmhost::numberText(t, 12.3456), "12.35 ms");
    EXPECT_EQ(pmhost::numberText(t, 10000), "10000 ms");
    EXPECT_EQ(pmhost::numberText(plain, 0.25), "0.25");
    EXPECT_EQ(pmhost::numberText(plain, -0.00001), "0");
    EXPECT_EQ(pmhost::numberText(m, 1), "high-pass");
    EXPECT_EQ(pmhost::numberText(m, 7), "7") << "a value the names do not reach shows as a number";

    const auto typed = [](const pmhost::ControlScale& s, const char* text) {
        const auto v = pmhost::typedValue(s, text);
        return v ? (s.type == PinType::Int ? std::to_string(asInt(*v)) : std::to_string(asFloat(*v))) : "none";
    };
    EXPECT_EQ(typed(t, "12.5"), std::to_string(12.5f));
    EXPECT_EQ(typed(t, " 12.5 ms "), std::to_string(12.5f));
    EXPECT_EQ(typed(t, "20000"), std::to_string(10000.0f)) << "held to the range";
    EXPECT_EQ(typed(t, "-3"), std::to_string(0.0f));
    EXPECT_EQ(typed(t, "12.5 Hz"), "none") << "another unit";
    EXPECT_EQ(typed(t, "fast"), "none");
    EXPECT_EQ(typed(t, ""), "none");
    EXPECT_EQ(typed(m, "Band-Pass"), "2");
    EXPECT_EQ(typed(m, "1.6"), "2") << "an int rounds";
}

// A patch of `count` processors, each with a float slider "level" (0 to 1, default 0.5) and
// an int "steps" (0 to 8, default 3): taller than a small window.
struct ManyProcessors {
    explicit ManyProcessors(int count)
    {
        processor.identifier = "Test Class";
        processor.pins = {pin(0, "level", PinDirection::In, PinType::Float, 0.5f, 0.0f, 1.0f),
                          pin(1, "steps", PinDirection::In, PinType::Int, 3, 0, 8)};
        for (int i = 0; i < count; ++i) {
            pmhost::PatchInstance inst;
            inst.name = "unit" + std::to_string(i);
            inst.plugin = &processor;
            patch.instances.push_back(inst);
        }
    }
    pmhost::PluginDescription processor;
    pmhost::Patch patch;
};

std::vector<pmhost::CrossingValue> sent(pmhost::PlainValueQueue& queue)
{
    std::vector<pmhost::CrossingValue> values;
    for (pmhost::CrossingValue v; queue.pop(v);)
        values.push_back(v);
    return values;
}

std::vector<uint8_t> bytesOf(const pmhost::CrossingValue& v)
{
    return {v.bytes.begin(), v.bytes.begin() + v.size};
}

TEST(ControlSurface, ScrollsToEveryRowByKeysWheelAndScrollBarAndStartsNoTallerThanTheScreen)
{
    ManyProcessors p(20);
    pmhost::PlainValueQueue queue;
    pmhost::ControlSurface surface(p.patch, queue);
    ASSERT_GT(surface.height(), 1000);
    EXPECT_EQ(surface.preferredHeight(800, 20), 800 - 20 - 60);
    EXPECT_EQ(surface.preferredHeight(4000, 20), surface.height()) << "all of it where it fits";
    surface.setViewHeight(300);
    const int bottom = surface.height() - 300;

    surface.key(pmhost::ControlKey::End);
    EXPECT_EQ(surface.scroll(), bottom);
    surface.key(pmhost::ControlKey::PageDown);
    EXPECT_EQ(surface.scroll(), bottom) << "held at the end";
    surface.key(pmhost::ControlKey::Home);
    EXPECT_EQ(surface.scroll(), 0);
    surface.key(pmhost::ControlKey::PageDown);
    EXPECT_EQ(surface.scroll(), 300 - ControlLayout::kRowHeight);
    // The wheel over a label scrolls (down: negative steps).
    surface.wheel(20, 100, -2);
    EXPECT_EQ(surface.scroll(), 300 - ControlLayout::kRowHeight + 6 * ControlLayout::kRowHeight);
    surface.scrollTo(0);
    // The thumb dragged to the bottom of the bar, and a press below it for a page.
    const int barX = surface.layout().width() + ControlSurface::kScrollBarWidth / 2;
    surface.press(barX, 5);
    ASSERT_TRUE(surface.dragging());
    surface.drag(barX, 5 + 300);
    surface.release();
    EXPECT_EQ(surface.scroll(), bottom);
    surface.scrollTo(0);
    surface.press(barX, 290);
    EXPECT_EQ(surface.scroll(), 300);
    EXPECT_TRUE(sent(queue).empty()) << "scrolling sends nothing";

    // At the end, the last row is in the view: a press on its slider there sets it.
    surface.key(pmhost::ControlKey::End);
    const ControlRow& last = surface.layout().rows().back();
    const int viewY = last.control.y + last.control.height / 2 - surface.scroll();
    ASSERT_LT(viewY, 300);
    surface.press(last.control.x + last.control.width - 1, viewY);
    surface.release();
    const auto values = sent(queue);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].to, (pmhost::PinRef{19, 1}));
    EXPECT_EQ(asInt(bytesOf(values[0])), 8);
}

TEST(ControlSurface, AHeadingFoldsItsRowsAway)
{
    ManyProcessors p(3);
    pmhost::PlainValueQueue queue;
    pmhost::ControlSurface surface(p.patch, queue);
    const int tall = surface.layout().height();
    const ControlRow& second = surface.layout().rows().at(3);
    ASSERT_EQ(second.kind, ControlKind::Heading);
    surface.press(second.area.x + 5, second.area.y + 5);
    EXPECT_EQ(surface.layout().height(), tall - 2 * ControlLayout::kRowHeight);
    EXPECT_TRUE(surface.layout().rows().at(4).hidden);
    // The third processor moved up into the place of the folded rows, and is found there.
    EXPECT_EQ(surface.layout().rows().at(6).area.y, surface.layout().rows().at(4).area.y);
    const ControlRow& third = surface.layout().rows().at(7);
    EXPECT_EQ(surface.layout().rowAt(third.control.x + 1, third.control.y + 1), 7);
    surface.press(second.area.x + 5, second.area.y + 5);
    EXPECT_EQ(surface.layout().height(), tall);
}

TEST(ControlSurface, FineDragWheelTypedNumbersAndDoubleClickReset)
{
    ManyProcessors p(1);
    pmhost::PlainValueQueue queue;
    pmhost::ControlSurface surface(p.patch, queue);
    const ControlRow& level = surface.layout().rows().at(1);
    const ControlRow& steps = surface.layout().rows().at(2);
    const int y = level.control.y + level.control.height / 2;
    const int span = level.control.width - 1;

    // A plain press halfway; then with Shift, 100 pixels move it a tenth as far.
    surface.press(level.control.x + span / 2, y, 1000);
    surface.release();
    surface.press(level.control.x + span / 2, y, 5000, true);
    surface.drag(level.control.x + span / 2 + 100, y, true);
    surface.release();
    auto values = sent(queue);
    ASSERT_EQ(values.size(), 2u);
    const float half = asFloat(bytesOf(values[0]));
    EXPECT_NEAR(asFloat(bytesOf(values[1])), half + 100.0f / span / 10.0f, 1e-6);

    // The wheel over a slider steps it: an int by one, a float by a hundredth of its track.
    const int stepsY = steps.control.y + steps.control.height / 2;
    surface.wheel(steps.control.x + 5, stepsY, 1);
    surface.wheel(steps.control.x + 5, stepsY, -1);
    surface.wheel(steps.control.x + 5, stepsY, -1);
    values = sent(queue);
    ASSERT_EQ(values.size(), 2u) << "held at the minimum, the last step sends nothing";
    EXPECT_EQ(asInt(bytesOf(values[0])), 1) << "from nothing yet: the minimum, plus one";
    EXPECT_EQ(asInt(bytesOf(values[1])), 0);
    surface.wheel(steps.control.x - 100, stepsY, 1);
    EXPECT_TRUE(sent(queue).empty()) << "over the label the wheel scrolls, and all fits";

    // A number typed into the value box, held to the range; text that is no number keeps the edit.
    surface.press(level.valueBox.x + 5, y, 9000);
    ASSERT_TRUE(surface.editing());
    for (int i = 0; i < 8; ++i)
        surface.backspace();
    surface.type(u"x");
    surface.enter();
    EXPECT_TRUE(surface.editing());
    surface.backspace();
    surface.type(u"7");
    surface.enter();
    EXPECT_FALSE(surface.editing());
    values = sent(queue);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(asFloat(bytesOf(values[0])), 1.0f);

    // Two presses within the double-click time: the first sets the value there, the second the default.
    surface.press(level.control.x + 10, y, 20000);
    surface.release();
    surface.press(level.control.x + 10, y, 20000 + ControlSurface::kDoubleClickMs - 1);
    surface.release();
    values = sent(queue);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(asFloat(bytesOf(values[1])), 0.5f);
    EXPECT_FALSE(surface.dragging());
}

} // namespace
