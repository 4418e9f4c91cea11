/*
 * Builds the rows of the control window from a patch and lays them out as rectangles in content
 * coordinates. The constructor walks each non-panel instance, adds a heading before its first
 * value pin and then one row per value pin, and records the heading's index in firstRow_. arrange
 * then stacks the rows top to bottom. fold flips a heading's flag and runs arrange again, which
 * hides the rows up to the next heading. rowOf relies on an instance's rows following its heading
 * without a break. The static helpers read only the row they are given, converting between its raw
 * value, slider positions and display text.
 */
#include "windows/control_layout.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"

namespace pmhost {

namespace {

// Outputs become read-outs whatever their type; inputs other than bool and text fall to the
// default and get a slider.
ControlKind kindOf(const PinDescription& pin)
{
    if (pin.direction == PinDirection::Out)
        return ControlKind::Readout;
    switch (pin.type) {
    case PinType::Bool:
        return ControlKind::Toggle;
    case PinType::Text:
        return ControlKind::Field;
    default:
        return ControlKind::Slider;
    }
}

} // namespace

ControlLayout::ControlLayout(const Patch& patch)
{
    // Worked numbers: valueLeft = 12 + 150 + 10 + 220 + 10 = 402, so width_ = 402 + 110 + 12 =
    // 524.
    const int valueLeft = kMargin + kLabelWidth + kGap + kControlWidth + kGap;
    width_ = valueLeft + kValueWidth + kMargin;
    // An entry stays -1 for panels and for instances with no value pins, and rowOf then answers
    // -1.
    firstRow_.assign(patch.instances.size(), -1);
    for (size_t i = 0; i < patch.instances.size(); ++i) {
        const PatchInstance& inst = patch.instances[i];
        if (inst.isPanel())
            continue;
        const auto instance = static_cast<int32_t>(i);
        // The heading is added only when the first value pin turns up, so an instance with only
        // audio and midi pins gets no row at all.
        bool headed = false;
        for (const PinDescription& pin : inst.plugin->pins) {
            if (pin.type == PinType::Audio || pin.type == PinType::Midi)
                continue;
            if (!headed) {
                ControlRow heading;
                // Pin index -1 marks the heading; its kind keeps the default, Heading.
                heading.pin = {instance, -1};
                heading.label = inst.name + " (" + inst.plugin->identifier + ")";
                firstRow_[i] = static_cast<int>(rows_.size());
                rows_.push_back(std::move(heading));
                headed = true;
            }
            ControlRow row;
            row.kind = kindOf(pin);
            row.pin = {instance, pin.index};
            row.label = pin.name;
            row.type = pin.type;
            // Only numeric pins get a scale; minimum and maximum are copied so step can clamp int
            // values to them.
            if (pin.type == PinType::Float || pin.type == PinType::Int) {
                row.scale = scaleOf(pin);
                row.minimum = row.scale.minimum;
                row.maximum = row.scale.maximum;
            }
            // Kept for the double click that restores the default.
            row.defaultValue = rawPinValue(pin.defaultValue);
            rows_.push_back(std::move(row));
        }
    }
    arrange();
}

void ControlLayout::arrange()
{
    const int controlLeft = kMargin + kLabelWidth + kGap;
    const int valueLeft = controlLeft + kControlWidth + kGap;
    int y = kMargin;
    // Carries the last heading's folded flag down to the rows after it; headings themselves are
    // never hidden.
    bool hiding = false;
    for (ControlRow& row : rows_) {
        if (row.kind == ControlKind::Heading)
            hiding = row.folded;
        else
            row.hidden = hiding;
        // A hidden row keeps the current y with height 0, so it takes no room and rowAt skips it.
        const int height = row.hidden ? 0 : kRowHeight;
        row.area = {kMargin, y, width_ - 2 * kMargin, height};
        switch (row.kind) {
        case ControlKind::Heading:
            row.control = {kMargin, y, width_ - 2 * kMargin, height};
            break;
        case ControlKind::Toggle:
            // A 16 by 16 box 5 px below the row's top; its height drops to 0 while hidden.
            row.control = {controlLeft, y + 5, kRowHeight - 10, std::max(height - 10, 0)};
            break;
        case ControlKind::Slider:
            // A 10 px track with 8 px above and below in the 26 px row; the value box is 20 px
            // tall.
            row.control = {controlLeft, y + 8, kControlWidth, std::max(height - 16, 0)};
            row.valueBox = {valueLeft, y + 3, kValueWidth, std::max(height - 6, 0)};
            break;
        // Fields and read-outs share this 20 px tall rectangle.
        default:
            row.control = {controlLeft, y + 3, kControlWidth, std::max(height - 6, 0)};
            break;
        }
        y += height;
    }
    // Three visible rows give 12 + 3 × 26 + 12 = 114.
    height_ = y + kMargin;
}

void ControlLayout::fold(int row, bool folded)
{
    // Out-of-range rows and rows that are not headings are ignored.
    if (row < 0 || static_cast<size_t>(row) >= rows_.size() || rows_[static_cast<size_t>(row)].kind != ControlKind::Heading)
        return;
    rows_[static_cast<size_t>(row)].folded = folded;
    arrange();
}

int ControlLayout::rowOf(PinRef pin) const
{
    if (pin.instance < 0 || static_cast<size_t>(pin.instance) >= firstRow_.size())
        return -1;
    const int first = firstRow_[static_cast<size_t>(pin.instance)];
    if (first < 0)
        return -1;
    // Starts after the heading and stops at the first row of another instance.
    for (size_t r = static_cast<size_t>(first) + 1; r < rows_.size() && rows_[r].pin.instance == pin.instance; ++r)
        if (rows_[r].pin.pin == pin.pin)
            return static_cast<int>(r);
    return -1;
}

int ControlLayout::rowAt(int x, int y) const
{
    // The first hit wins; visible rows do not overlap.
    for (size_t r = 0; r < rows_.size(); ++r)
        if (!rows_[r].hidden && rows_[r].area.contains(x, y))
            return static_cast<int>(r);
    return -1;
}

double ControlLayout::fractionOf(const ControlRow& row)
{
    // The row's minimum is the fallback number when the row has no value yet.
    return fractionOfValue(row.scale, numberOf(row.scale, row.value, row.minimum));
}

std::vector<uint8_t> ControlLayout::sliderValueAt(const ControlRow& row, int x)
{
    // The span is width - 1, so the track's last pixel maps to 1: with width 220, x = control.x +
    // 219 gives 219 / 219. The fraction is not clamped here.
    const double span = std::max(row.control.width - 1, 1);
    return valueAtFraction(row.scale, (x - row.control.x) / span);
}

int ControlLayout::knobX(const ControlRow& row)
{
    // Fraction 0.5 on a 220 px track: lround(0.5 × 219) = lround(109.5) = 110, so the knob sits at
    // control.x + 110.
    return row.control.x + static_cast<int>(std::lround(fractionOf(row) * std::max(row.control.width - 1, 1)));
}

std::string ControlLayout::valueText(const ControlRow& row)
{
    // An empty value shows nothing, except for text pins, where it is decoded like any other
    // value.
    if (row.kind == ControlKind::Heading || (row.value.empty() && row.type != PinType::Text))
        return {};
    const PinValue value = pinValueFromRaw(row.type, row.value.data(), row.value.size());
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? "on" : "off";
    if (const auto* t = std::get_if<std::u16string>(&value))
        return narrow(*t);
    // A value that cannot be decoded shows "?", or nothing for a text pin.
    if (std::holds_alternative<std::monostate>(value))
        return row.type == PinType::Text ? std::string() : "?";
    if (const auto* i = std::get_if<int32_t>(&value))
        return numberText(row.scale, *i);
    // Every other alternative is taken to be a float.
    return numberText(row.scale, std::get<float>(value));
}

} // namespace pmhost
