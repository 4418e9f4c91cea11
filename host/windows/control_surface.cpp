/*
 * Runs the control window: it owns a ControlLayout, turns presses, drags, wheel steps, keys and
 * typed text into raw pin values pushed onto the queue to the processors, takes values coming back
 * through show, and paints the visible rows with a scroll bar. Pointer positions arrive in view
 * coordinates and are shifted by scroll_ into the layout's content coordinates. A change that
 * needs a repaint sets changed_, which the window collects with takeChanged. At most one edit
 * (editing_), one slider drag (dragging_) and one thumb drag (thumbGrip_) are live at a time;
 * release ends both drags, and every press first ends the current edit. Rows sent from here are
 * marked in userSet_ for valuesSet.
 */
#include "windows/control_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

#include "core/ref.h"
#include "core/text.h"
#include "engine/event_log.h"

namespace pmhost {

namespace {

// 8-bit sRGB components.
struct Shade {
    uint8_t r, g, b;
};
constexpr Shade kText{0x20, 0x20, 0x20};
constexpr Shade kDim{0x70, 0x70, 0x70};
constexpr Shade kTrack{0xC4, 0xC4, 0xC4};
constexpr Shade kFill{0x3A, 0x78, 0xC8};
constexpr Shade kBox{0xFF, 0xFF, 0xFF};
constexpr Shade kEdge{0x90, 0x90, 0x90};

float linear(uint8_t v)
{
    const float c = static_cast<float>(v) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// backspace uses these two ranges to keep a surrogate pair together.
bool highSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

bool lowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

// Draws the window's shapes and texts through the drawing interface a panel gets.
class Painter {
public:
    // Without a factory there are no path or text formats, so rect and text draw nothing.
    explicit Painter(CallLoggingContext& context) : context_(context)
    {
        abi::IMpDrawingFactory* factory = nullptr;
        if (context_.getFactory(&factory) == abi::kOk)
            factory_ = Ref<abi::IMpDrawingFactory>::adopt(factory);
        normal_ = format(400);
        bold_ = format(700);
    }

    void rect(const ControlRect& r, Shade shade)
    {
        // Zero and negative sizes are skipped, which is what keeps hidden rows' rectangles from
        // being drawn.
        if (!factory_ || r.width <= 0 || r.height <= 0)
            return;
        abi::IMpDrawingPath* path = nullptr;
        if (factory_->createPathGeometry(&path) != abi::kOk || !path)
            return;
        // Adopting the path and the sink releases them on every return path below.
        const Ref<abi::IMpDrawingPath> owned = Ref<abi::IMpDrawingPath>::adopt(path);
        abi::IMpDrawingPathSink* sink = nullptr;
        if (path->openSink(&sink) != abi::kOk || !sink)
            return;
        const Ref<abi::IMpDrawingPathSink> ownedSink = Ref<abi::IMpDrawingPathSink>::adopt(sink);
        const auto x = static_cast<float>(r.x);
        const auto y = static_cast<float>(r.y);
        const auto w = static_cast<float>(r.width);
        const auto h = static_cast<float>(r.height);
        sink->beginFigure({x, y}, abi::kFigureFilled);
        sink->addLine({x + w, y});
        sink->addLine({x + w, y + h});
        sink->addLine({x, y + h});
        sink->endFigure(abi::kFigureClosed);
        // The sink is closed before the path is filled.
        sink->close();
        const Ref<abi::IMpDrawingBrush> b = brush(shade);
        if (b)
            context_.fillGeometry(path, b.get(), nullptr);
    }

    void circle(float x, float y, float radius, Shade shade)
    {
        const abi::Ellipse e{{x, y}, radius, radius};
        const Ref<abi::IMpDrawingBrush> b = brush(shade);
        if (b)
            context_.fillEllipse(&e, b.get());
    }

    void text(const std::string& utf8, const ControlRect& r, Shade shade, bool bold = false,
              int32_t alignment = abi::kAlignLeading)
    {
        abi::IMpDrawingTextFormat* f = bold ? bold_.get() : normal_.get();
        const Ref<abi::IMpDrawingBrush> b = brush(shade);
        if (!f || !b || utf8.empty())
            return;
        // The alignment is set on a format shared by every call, so each call passes its own.
        f->setTextAlignment(alignment);
        const abi::Rect box{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.width),
                            static_cast<float>(r.y + r.height)};
        context_.drawText(utf8.data(), static_cast<uint32_t>(utf8.size()), f, &box, b.get(), 0);
    }

private:
    Ref<abi::IMpDrawingTextFormat> format(int32_t weight)
    {
        abi::IMpDrawingTextFormat* f = nullptr;
        // Weight 400 serves the plain text and 700 the bold headings, at size 12.
        if (!factory_ || factory_->createTextFormat("sans-serif", nullptr, weight, 0, 5, 12.0f, "", &f) != abi::kOk)
            return {};
        Ref<abi::IMpDrawingTextFormat> owned = Ref<abi::IMpDrawingTextFormat>::adopt(f);
        // Centres each text vertically in its box.
        f->setParagraphAlignment(abi::kAlignCentre);
        return owned;
    }

    // A new brush is made for each shape.
    Ref<abi::IMpDrawingBrush> brush(Shade shade)
    {
        const abi::Color c{linear(shade.r), linear(shade.g), linear(shade.b), 1.0f};
        abi::IMpDrawingBrush* b = nullptr;
        if (context_.createSolidColorBrush(&c, &b) != abi::kOk)
            return {};
        return Ref<abi::IMpDrawingBrush>::adopt(b);
    }

    CallLoggingContext& context_;
    Ref<abi::IMpDrawingFactory> factory_;
    Ref<abi::IMpDrawingTextFormat> normal_;
    Ref<abi::IMpDrawingTextFormat> bold_;
};

} // namespace

ControlSurface::ControlSurface(const Patch& patch, ValueQueue& toProcessors)
    : toProcessors_(toProcessors), layout_(patch)
{
    // The view starts at the full content height, so nothing scrolls until setViewHeight.
    viewHeight_ = height();
}

int ControlSurface::width() const
{
    return layout_.width() + kScrollBarWidth;
}

int ControlSurface::height() const
{
    // At least one row plus margins, 26 + 24 = 50, so the message for an empty patch fits.
    return std::max(layout_.height(), ControlLayout::kRowHeight + 2 * ControlLayout::kMargin);
}

int ControlSurface::preferredHeight(int screenHeight, int top) const
{
    // Room below the window for a window manager's frame and a panel at the screen's edge.
    constexpr int kBelow = 60;
    const int least = 3 * ControlLayout::kRowHeight + 2 * ControlLayout::kMargin;
    // Screen height 1080 with top 100: max(1080 - 100 - 60, 102) = 920, then the content height if
    // that is smaller.
    return std::min(height(), std::max(screenHeight - top - kBelow, least));
}

void ControlSurface::setViewHeight(int h)
{
    // Clamped to at least 1; scrolling again pulls scroll_ within the new maximum.
    viewHeight_ = std::max(h, 1);
    scrollTo(scroll_);
    changed_ = true;
}

int ControlSurface::maxScroll() const
{
    return std::max(height() - viewHeight_, 0);
}

void ControlSurface::scrollTo(int y)
{
    // changed_ is set only when the position actually moves.
    const int held = std::clamp(y, 0, maxScroll());
    if (held != scroll_) {
        scroll_ = held;
        changed_ = true;
    }
}

ControlRect ControlSurface::scrollTrack() const
{
    // The track lies right of the layout in view coordinates and does not scroll.
    return {layout_.width(), 0, kScrollBarWidth, viewHeight_};
}

ControlRect ControlSurface::scrollThumb() const
{
    const ControlRect track = scrollTrack();
    if (maxScroll() == 0)
        return {track.x, 0, track.width, 0};
    // View 300 over content 900: thumb = 300 × 300 / 900 = 100 px (never under 20), top = 200 ×
    // scroll_ / 600.
    const int thumb = std::max(track.height * viewHeight_ / height(), 20);
    const int top = (track.height - thumb) * scroll_ / maxScroll();
    return {track.x + 2, top, track.width - 4, thumb};
}

void ControlSurface::press(int x, int viewY, uint32_t timeMs, bool fine)
{
    // The open edit is dropped without sending its text.
    const int wasEditing = editing_;
    editing_ = -1;
    if (wasEditing >= 0)
        changed_ = true;

    // The track is in view coordinates, so it is tested with viewY.
    if (scrollTrack().contains(x, viewY)) {
        const ControlRect thumb = scrollThumb();
        if (thumb.height == 0)
            return;
        // Above or below the thumb pages by one view height; on the thumb, the grip offset is kept
        // for drag.
        if (viewY < thumb.y)
            scrollTo(scroll_ - viewHeight_);
        else if (viewY >= thumb.y + thumb.height)
            scrollTo(scroll_ + viewHeight_);
        else
            thumbGrip_ = viewY - thumb.y;
        return;
    }

    const int y = viewY + scroll_;
    const int r = layout_.rowAt(x, y);
    // Needs a nonzero time and the same row within kDoubleClickMs; clearing lastPressRow_
    // afterwards keeps a third press from counting as another double click.
    const bool doubleClick = timeMs != 0 && r >= 0 && r == lastPressRow_ && timeMs - lastPressMs_ <= kDoubleClickMs;
    lastPressRow_ = doubleClick ? -1 : r;
    lastPressMs_ = timeMs;
    if (r < 0)
        return;
    ControlRow& row = layout_.rows()[static_cast<size_t>(r)];
    switch (row.kind) {
    case ControlKind::Heading:
        // Folding changes the content height, so scrollTo pulls scroll_ back within the new
        // maximum.
        layout_.fold(r, !row.folded);
        scrollTo(scroll_);
        changed_ = true;
        break;
    case ControlKind::Slider:
        // The same 6 px slack as the drag area, so a double click on the label does nothing.
        if (doubleClick && x >= row.control.x - 6) {
            // A double click sets the default (the first press set the value under the pointer).
            dragging_ = -1;
            if (!row.defaultValue.empty())
                send(r, row.defaultValue);
        } else if (row.valueBox.contains(x, y)) {
            // The value box is tested before the track, so a press there starts an edit and not a
            // drag.
            beginEdit(r, true);
        } else if (x >= row.control.x - 6 && x < row.control.x + row.control.width + 6) {
            dragging_ = r;
            dragFine_ = fine;
            dragAnchorX_ = x;
            // The anchor lets a fine drag move relative to the value at the press.
            dragAnchor_ = ControlLayout::fractionOf(row);
            // A plain press takes the value under the pointer; a fine one moves from where it is.
            if (!fine)
                drag(x, viewY, false);
        }
        break;
    case ControlKind::Toggle: {
        const PinValue now = pinValueFromRaw(row.type, row.value.data(), row.value.size());
        // An empty or undecodable value counts as off, so the first press sends on.
        const bool on = std::holds_alternative<bool>(now) && std::get<bool>(now);
        send(r, rawPinValue(!on));
        break;
    }
    case ControlKind::Field:
        beginEdit(r, false);
        break;
    default:
        break;
    }
}

void ControlSurface::beginEdit(int r, bool number)
{
    const ControlRow& row = layout_.rows()[static_cast<size_t>(r)];
    editing_ = r;
    editingNumber_ = number;
    if (number) {
        // The number itself, without its unit.
        ControlScale plain = row.scale;
        plain.unit.clear();
        // With the unit cleared the text holds only the number; a row with no value starts empty.
        edit_ = row.value.empty() ? std::u16string() : widen(numberText(plain, numberOf(row.scale, row.value, 0)));
    } else {
        const PinValue now = pinValueFromRaw(row.type, row.value.data(), row.value.size());
        // A value that is not text starts the field empty.
        edit_ = std::holds_alternative<std::u16string>(now) ? std::get<std::u16string>(now) : std::u16string();
    }
    changed_ = true;
}

void ControlSurface::drag(int x, int viewY, bool fine)
{
    if (thumbGrip_ >= 0) {
        const ControlRect track = scrollTrack();
        const int travel = track.height - scrollThumb().height;
        if (travel > 0)
            scrollTo(static_cast<int>(std::lround(static_cast<double>(viewY - thumbGrip_) * maxScroll() / travel)));
        return;
    }
    if (dragging_ < 0)
        return;
    const ControlRow& row = layout_.rows()[static_cast<size_t>(dragging_)];
    const double span = std::max(row.control.width - 1, 1);
    // Switching between fine and plain re-anchors at the pointer without sending, so the value
    // does not jump.
    if (fine != dragFine_) {
        // Shift pressed or let go mid-drag: the value stays, and the drag goes on from here.
        dragFine_ = fine;
        dragAnchorX_ = x;
        dragAnchor_ = ControlLayout::fractionOf(row);
        return;
    }
    // A plain drag takes the position under the pointer; a fine one moves kFineDrag times slower
    // from the anchor.
    const double fraction = fine ? dragAnchor_ + (x - dragAnchorX_) / span / kFineDrag : (x - row.control.x) / span;
    const std::vector<uint8_t> value = valueAtFraction(row.scale, fraction);
    // Only a new value is sent, so a still pointer adds nothing to the queue.
    if (value != row.value)
        send(dragging_, value);
}

void ControlSurface::release()
{
    dragging_ = -1;
    thumbGrip_ = -1;
}

void ControlSurface::step(int r, int steps, bool fine)
{
    const ControlRow& row = layout_.rows()[static_cast<size_t>(r)];
    std::vector<uint8_t> value;
    // Int pins move one whole unit per step within minimum and maximum: value 5 with steps -3 and
    // minimum 0 sends 2. Other pins move along the track by 1%, or 0.1% when fine.
    if (row.type == PinType::Int) {
        const double now = numberOf(row.scale, row.value, row.minimum);
        value = rawPinValue(static_cast<int32_t>(std::clamp(now + steps, row.minimum, row.maximum)));
    } else {
        const double size = fine ? 0.001 : 0.01;
        value = valueAtFraction(row.scale, ControlLayout::fractionOf(row) + steps * size);
    }
    if (value != row.value)
        send(r, value);
}

void ControlSurface::wheel(int x, int viewY, int steps, bool fine)
{
    if (steps == 0)
        return;
    const int r = layout_.rowAt(x, viewY + scroll_);
    // The slider being dragged is not stepped; the wheel scrolls instead.
    if (r >= 0 && r != dragging_) {
        const ControlRow& row = layout_.rows()[static_cast<size_t>(r)];
        if (row.kind == ControlKind::Slider && x >= row.control.x - 6) {
            step(r, steps, fine);
            return;
        }
    }
    // Three rows per step; positive steps scroll towards the top.
    scrollTo(scroll_ - steps * 3 * ControlLayout::kRowHeight);
}

void ControlSurface::key(ControlKey key)
{
    // A page keeps one row of overlap, and is at least one row.
    const int page = std::max(viewHeight_ - ControlLayout::kRowHeight, ControlLayout::kRowHeight);
    switch (key) {
    case ControlKey::PageUp:
        scrollTo(scroll_ - page);
        break;
    case ControlKey::PageDown:
        scrollTo(scroll_ + page);
        break;
    case ControlKey::Home:
        scrollTo(0);
        break;
    case ControlKey::End:
        scrollTo(maxScroll());
        break;
    case ControlKey::Up:
        scrollTo(scroll_ - ControlLayout::kRowHeight);
        break;
    case ControlKey::Down:
        scrollTo(scroll_ + ControlLayout::kRowHeight);
        break;
    }
}

void ControlSurface::type(std::u16string_view text)
{
    if (editing_ < 0)
        return;
    std::u16string typed;
    for (const char16_t unit : text)
        if (unit >= 0x20 && unit != 0x7F)
            typed += unit;
    if (typed.empty())
        return;
    // Input that would pass kMaxTextUnits is refused whole, so a surrogate pair is never split at
    // the limit.
    if (edit_.size() + typed.size() <= ControlLayout::kMaxTextUnits) {
        edit_ += typed;
        changed_ = true;
    }
}

void ControlSurface::backspace()
{
    if (editing_ < 0 || edit_.empty())
        return;
    // A character beyond the first plane goes as a whole (both of its code units).
    const size_t n = edit_.size();
    edit_.resize(n >= 2 && lowSurrogate(edit_[n - 1]) && highSurrogate(edit_[n - 2]) ? n - 2 : n - 1);
    changed_ = true;
}

void ControlSurface::enter()
{
    if (editing_ < 0)
        return;
    const int row = editing_;
    if (editingNumber_) {
        // Text that does not parse leaves the edit open and sends nothing.
        const auto value = typedValue(layout_.rows()[static_cast<size_t>(row)].scale, narrow(edit_));
        if (!value)
            return;
        editing_ = -1;
        send(row, *value);
        return;
    }
    editing_ = -1;
    // Text pins get the edit's UTF-16 text.
    send(row, rawPinValue(edit_));
}

void ControlSurface::escape()
{
    if (editing_ < 0)
        return;
    editing_ = -1;
    changed_ = true;
}

std::vector<StateValue> ControlSurface::valuesSet() const
{
    std::vector<StateValue> values;
    // userSet_ grows only in send, so it can be shorter than the rows and bounds the loop.
    for (size_t r = 0; r < userSet_.size(); ++r)
        if (userSet_[r])
            values.push_back({layout_.rows()[r].pin, layout_.rows()[r].value});
    return values;
}

bool ControlSurface::takeSaveRequest()
{
    // Clears the flag, so each request is seen once.
    const bool was = saveRequested_;
    saveRequested_ = false;
    return was;
}

void ControlSurface::send(int r, const std::vector<uint8_t>& bytes)
{
    ControlRow& row = layout_.rows()[static_cast<size_t>(r)];
    // The row takes the value at once, so it shows without waiting for an echo.
    row.value = bytes;
    userSet_.resize(layout_.rows().size());
    userSet_[static_cast<size_t>(r)] = true;
    changed_ = true;
    CrossingValue v;
    v.from = PinRef{kFromControls, -1};
    v.to = row.pin;
    // Bytes beyond the crossing value's capacity are cut off.
    v.size = static_cast<int32_t>(std::min(bytes.size(), v.bytes.size()));
    std::memcpy(v.bytes.data(), bytes.data(), static_cast<size_t>(v.size));
    // On a full queue the value is dropped and counted; the row keeps showing it.
    if (!toProcessors_.push(v))
        ++lostValues_;
}

void ControlSurface::show(const CrossingValue& value)
{
    // A value addressed to a pin is matched by its target; one with no target instance is matched
    // by its source.
    const PinRef pin = value.to.instance >= 0 ? value.to : value.from;
    const int r = layout_.rowOf(pin);
    if (r < 0)
        return;
    ControlRow& row = layout_.rows()[static_cast<size_t>(r)];
    // The slider under the pointer shows the pointer's value until it is let go.
    if (r == dragging_)
        return;
    // The size is clamped to 0..kMaxCrossingValueBytes before copying.
    std::vector<uint8_t> bytes(value.bytes.begin(), value.bytes.begin() + std::clamp(value.size, 0, kMaxCrossingValueBytes));
    if (bytes != row.value) {
        row.value = std::move(bytes);
        // Hidden rows take the value without asking for a repaint.
        if (!row.hidden)
            changed_ = true;
    }
}

bool ControlSurface::takeChanged()
{
    const bool was = changed_;
    changed_ = false;
    return was;
}

void ControlSurface::paint(CallLoggingContext& context) const
{
    Painter p(context);
    if (layout_.empty())
        p.text("the patch has no processor value pins",
               {ControlLayout::kMargin, ControlLayout::kMargin, width(), ControlLayout::kRowHeight}, kDim);
    // The layout's rectangles moved into the view.
    const auto view = [this](ControlRect r) {
        r.y -= scroll_;
        return r;
    };
    for (size_t i = 0; i < layout_.rows().size(); ++i) {
        const ControlRow& row = layout_.rows()[i];
        // Rows wholly above or below the view are skipped.
        if (row.hidden || row.area.y + row.area.height <= scroll_ || row.area.y >= scroll_ + viewHeight_)
            continue;
        const ControlRect a = view(row.area);
        if (row.kind == ControlKind::Heading) {
            p.text((row.folded ? "+ " : "- ") + row.label, a, kText, true);
            continue;
        }
        p.text(row.label, {a.x + 8, a.y, ControlLayout::kLabelWidth - 8, a.height},
               row.kind == ControlKind::Readout ? kDim : kText);
        const ControlRect c = view(row.control);
        const bool editing = static_cast<int>(i) == editing_;
        switch (row.kind) {
        case ControlKind::Slider: {
            p.rect(c, kTrack);
            const int knob = ControlLayout::knobX(row);
            // Fills the track from its start to the knob.
            p.rect({c.x, c.y, knob - c.x + 1, c.height}, kFill);
            p.circle(static_cast<float>(knob) + 0.5f, static_cast<float>(c.y) + c.height / 2.0f, 7.0f, kFill);
            const ControlRect b = view(row.valueBox);
            // A 1 px border, highlighted while editing, with a white inset.
            p.rect(b, editing ? kFill : kEdge);
            p.rect({b.x + 1, b.y + 1, b.width - 2, b.height - 2}, kBox);
            // An edit shows its text left-aligned with a "|" caret; otherwise the value is
            // right-aligned.
            p.text(editing ? narrow(edit_) + "|" : ControlLayout::valueText(row), {b.x + 4, b.y, b.width - 8, b.height},
                   kText, false, editing ? abi::kAlignLeading : abi::kAlignTrailing);
            break;
        }
        case ControlKind::Toggle: {
            p.rect(c, kEdge);
            p.rect({c.x + 1, c.y + 1, c.width - 2, c.height - 2}, kBox);
            const PinValue v = pinValueFromRaw(row.type, row.value.data(), row.value.size());
            if (std::holds_alternative<bool>(v) && std::get<bool>(v))
                p.rect({c.x + 4, c.y + 4, c.width - 8, c.height - 8}, kFill);
            // The same column as the layout's value boxes: 402 px.
            const int valueLeft = ControlLayout::kMargin + ControlLayout::kLabelWidth + ControlLayout::kGap +
                                  ControlLayout::kControlWidth + ControlLayout::kGap;
            p.text(ControlLayout::valueText(row), {valueLeft, a.y, ControlLayout::kValueWidth, a.height}, kText, false,
                   abi::kAlignTrailing);
            break;
        }
        case ControlKind::Field: {
            p.rect(c, editing ? kFill : kEdge);
            p.rect({c.x + 1, c.y + 1, c.width - 2, c.height - 2}, kBox);
            p.text(editing ? narrow(edit_) + "|" : ControlLayout::valueText(row), {c.x + 5, c.y, c.width - 10, c.height},
                   kText);
            break;
        }
        case ControlKind::Readout:
            p.text(ControlLayout::valueText(row), {c.x, c.y, c.width, c.height}, kText);
            break;
        default:
            break;
        }
    }
    // The scroll bar, where the rows do not all fit.
    const ControlRect thumb = scrollThumb();
    // The thumb has height 0 when all rows fit, and then no bar is drawn.
    if (thumb.height > 0) {
        p.rect(scrollTrack(), kTrack);
        p.rect(thumb, kEdge);
    }
}

} // namespace pmhost
