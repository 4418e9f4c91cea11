#pragma once
// What the control window of a live run shows, and where: one row for every value pin of every
// processor of the patch (midi and audio pins carry streams and have none), grouped under a
// heading per processor, which folds its rows away and shows them again. Inputs are played:
// float and int pins with a slider across their range and a box holding the value as a number
// (typed numbers go there), bool pins with a toggle, text pins with a field. Outputs are
// read-outs of the last value the processor sent.
//
// A slider's range and scale are its pin's ControlScale (control_values.h): the description's
// limits, a linear or a log scale, the unit and the names of its values. Int sliders move in
// whole steps.
//
// Positions are the content's, from its top left corner; the window shows a part of it
// (control_surface.h scrolls). Plain data work, testable without a display: the window draws
// the rows and turns pointer positions into values through this model.
//
// Threads: the user-interface thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "patch/patch.h"
#include "windows/control_values.h"

namespace pmhost {

enum class ControlKind { Heading, Slider, Toggle, Field, Readout };

struct ControlRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct ControlRow {
    ControlKind kind = ControlKind::Heading;
    PinRef pin;          // instance only, for a heading
    std::string label;   // the pin's name, or "instance (identifier)" for a heading
    PinType type = PinType::Float;
    ControlScale scale;  // sliders (and numeric read-outs): range, scale, unit, names
    double minimum = 0;  // sliders: the scale's range
    double maximum = 1;
    std::vector<uint8_t> value;         // the pin's raw value as last seen (empty: none yet)
    std::vector<uint8_t> defaultValue;  // the description's default, raw
    bool folded = false;                // headings: their rows are hidden
    bool hidden = false;                // rows under a folded heading
    ControlRect area;                   // the whole row (height 0 while hidden)
    ControlRect control;                // the slider's track, the toggle's box, the field, the read-out
    ControlRect valueBox;               // sliders: the box showing the value, where numbers are typed
};

class ControlLayout {
public:
    static constexpr int kMargin = 12;
    static constexpr int kRowHeight = 26;
    static constexpr int kLabelWidth = 150;
    static constexpr int kControlWidth = 220;
    static constexpr int kValueWidth = 110;
    static constexpr int kGap = 10;
    // The longest text a field takes, in UTF-16 code units (what a value can carry).
    static constexpr size_t kMaxTextUnits = 128;

    explicit ControlLayout(const Patch& patch);

    const std::vector<ControlRow>& rows() const { return rows_; }
    std::vector<ControlRow>& rows() { return rows_; }
    int width() const { return width_; }
    // The content's height, with the folded rows left out.
    int height() const { return height_; }
    // Whether the patch has any value pin to show.
    bool empty() const { return rows_.empty(); }

    // The row of `pin`, or -1.
    int rowOf(PinRef pin) const;
    // The row under a point, or -1 (hidden rows are under none).
    int rowAt(int x, int y) const;
    // Folds the rows of heading `row` away, or shows them again, and lays the rows out anew.
    void fold(int row, bool folded);

    // Where a slider's value sits along its track, 0 to 1 (the minimum when no value yet).
    static double fractionOf(const ControlRow& row);
    // The value of a slider with its knob at `x` (clamped to the track), as raw bytes of the
    // pin's type.
    static std::vector<uint8_t> sliderValueAt(const ControlRow& row, int x);
    // The x of a slider's knob for its current value.
    static int knobX(const ControlRow& row);
    // The value as the row shows it: "0.25", "375 ms", "saw", on/off, the text.
    static std::string valueText(const ControlRow& row);

private:
    void arrange();

    std::vector<ControlRow> rows_;
    std::vector<int> firstRow_;  // per instance; -1 for panels
    int width_ = 0;
    int height_ = 0;
};

} // namespace pmhost
