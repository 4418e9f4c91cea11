// The control window's layout without a display: which pins get which control, and how a
// slider maps the pointer to a value across the pin's described range and back; and what its
// field sends for the keys typed.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/event_log.h"
#include "patch/patch.h"
#include "windows/control_layout.h"
#include "windows/control_surface.h"

namespace {

using pmhost::ControlKind;
using pmhost::ControlLayout;
using pmhost::ControlRow;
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

} // namespace
