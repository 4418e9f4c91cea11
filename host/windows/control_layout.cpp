#include "windows/control_layout.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"

namespace pmhost {

namespace {

double asNumber(const PinValue& value, double otherwise)
{
    if (const auto* i = std::get_if<int32_t>(&value))
        return *i;
    if (const auto* f = std::get_if<float>(&value))
        return *f;
    return otherwise;
}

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
    const int controlLeft = kMargin + kLabelWidth + kGap;
    const int valueLeft = controlLeft + kControlWidth + kGap;
    width_ = valueLeft + kValueWidth + kMargin;
    int y = kMargin;
    firstRow_.assign(patch.instances.size(), -1);
    for (size_t i = 0; i < patch.instances.size(); ++i) {
        const PatchInstance& inst = patch.instances[i];
        if (inst.isPanel())
            continue;
        const auto instance = static_cast<int32_t>(i);
        bool headed = false;
        for (const PinDescription& pin : inst.plugin->pins) {
            if (pin.type == PinType::Audio || pin.type == PinType::Midi)
                continue;
            if (!headed) {
                ControlRow heading;
                heading.pin = {instance, -1};
                heading.label = inst.name + " (" + inst.plugin->identifier + ")";
                heading.area = {kMargin, y, width_ - 2 * kMargin, kRowHeight};
                firstRow_[i] = static_cast<int>(rows_.size());
                rows_.push_back(std::move(heading));
                y += kRowHeight;
                headed = true;
            }
            ControlRow row;
            row.kind = kindOf(pin);
            row.pin = {instance, pin.index};
            row.label = pin.name;
            row.type = pin.type;
            if (pin.type == PinType::Float || pin.type == PinType::Int) {
                const double fallbackMax = pin.type == PinType::Float ? 1.0 : 127.0;
                const double initial = asNumber(pin.defaultValue, 0.0);
                row.minimum = asNumber(pin.minimum, std::min(0.0, initial));
                row.maximum = asNumber(pin.maximum, std::max(fallbackMax, initial));
                if (!(row.maximum > row.minimum))
                    row.maximum = row.minimum + 1.0;
            }
            row.area = {kMargin, y, width_ - 2 * kMargin, kRowHeight};
            switch (row.kind) {
            case ControlKind::Toggle:
                row.control = {controlLeft, y + 5, kRowHeight - 10, kRowHeight - 10};
                break;
            case ControlKind::Slider:
                row.control = {controlLeft, y + 8, kControlWidth, kRowHeight - 16};
                break;
            default:
                row.control = {controlLeft, y + 3, kControlWidth, kRowHeight - 6};
                break;
            }
            rows_.push_back(std::move(row));
            y += kRowHeight;
        }
    }
    height_ = y + kMargin;
}

int ControlLayout::rowOf(PinRef pin) const
{
    if (pin.instance < 0 || static_cast<size_t>(pin.instance) >= firstRow_.size())
        return -1;
    const int first = firstRow_[static_cast<size_t>(pin.instance)];
    if (first < 0)
        return -1;
    for (size_t r = static_cast<size_t>(first) + 1; r < rows_.size() && rows_[r].pin.instance == pin.instance; ++r)
        if (rows_[r].pin.pin == pin.pin)
            return static_cast<int>(r);
    return -1;
}

int ControlLayout::rowAt(int x, int y) const
{
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].area.contains(x, y))
            return static_cast<int>(r);
    return -1;
}

double ControlLayout::fractionOf(const ControlRow& row)
{
    const PinValue value = pinValueFromRaw(row.type, row.value.data(), row.value.size());
    const double v = asNumber(value, row.minimum);
    if (!std::isfinite(v))
        return 0.0;
    return std::clamp((v - row.minimum) / (row.maximum - row.minimum), 0.0, 1.0);
}

std::vector<uint8_t> ControlLayout::sliderValueAt(const ControlRow& row, int x)
{
    const double span = std::max(row.control.width - 1, 1);
    const double fraction = std::clamp((x - row.control.x) / span, 0.0, 1.0);
    const double v = row.minimum + fraction * (row.maximum - row.minimum);
    if (row.type == PinType::Int)
        return rawPinValue(static_cast<int32_t>(std::clamp(std::round(v), row.minimum, row.maximum)));
    return rawPinValue(static_cast<float>(v));
}

int ControlLayout::knobX(const ControlRow& row)
{
    return row.control.x + static_cast<int>(std::lround(fractionOf(row) * std::max(row.control.width - 1, 1)));
}

std::string ControlLayout::valueText(const ControlRow& row)
{
    if (row.kind == ControlKind::Heading || (row.value.empty() && row.type != PinType::Text))
        return {};
    const PinValue value = pinValueFromRaw(row.type, row.value.data(), row.value.size());
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? "on" : "off";
    if (const auto* t = std::get_if<std::u16string>(&value))
        return narrow(*t);
    if (std::holds_alternative<std::monostate>(value))
        return row.type == PinType::Text ? std::string() : "?";
    return formatPinValue(value);
}

} // namespace pmhost
