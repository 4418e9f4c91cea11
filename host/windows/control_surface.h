#pragma once
// What the control window of a live run does, whichever windowing system shows it (the X11
// window of control_window.h, the Win32 one of win32_control_window.h): the rows of ControlLayout,
// what the pointer and the keyboard do to them, the values they send, and their picture painted
// through the host's drawing interface (the Cairo or the GDI+ context panels draw into).
//
// Playing it: a press or a drag on a slider sets the pin to the value under the pointer; a
// press on a toggle flips it; a press on a field gives it the keyboard, typing edits the text,
// Enter sends it, Escape drops the edit. A value goes to its processor through the queue the
// panels use (toProcessors), and the event log names "controls" as where it came from. What
// the processors receive on their inputs and send from their outputs comes back through show().
//
// Threads: the user-interface thread only. Ownership: refers to the queue, which must outlive
// it; copies what it needs of the patch.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/recording_context.h"
#include "engine/value_queue.h"
#include "windows/control_layout.h"

namespace pmhost {

class ControlSurface {
public:
    // The grey the picture lies on: clear the context to it before paint().
    static constexpr uint8_t kBackground = 0xEC;

    ControlSurface(const Patch& patch, ValueQueue& toProcessors);

    const ControlLayout& layout() const { return layout_; }
    // The picture's size: the layout's, at least one row high.
    int width() const;
    int height() const;

    // The first button pressed at (x, y): a slider takes the value there and follows drag()
    // until release(), a toggle flips, a field takes the keyboard (and any other press ends an
    // edit without sending it).
    void press(int x, int y);
    // The pointer moved to `x` with the button held.
    void drag(int x);
    void release();
    // Whether the pointer holds a slider, and whether a field has the keyboard.
    bool dragging() const { return dragging_ >= 0; }
    bool editing() const { return editing_ >= 0; }

    // Keys while a field has the keyboard (ignored otherwise): text typed (UTF-16 code units;
    // control characters are dropped, and what does not fit in the field's length is refused),
    // Backspace, Enter (the text is sent) and Escape (the edit is dropped).
    void type(std::u16string_view text);
    void backspace();
    void enter();
    void escape();

    // A value a processor pin received or sent (`value.to` an input; else `value.from` an
    // output); pins not shown are ignored, and so is the slider the pointer holds.
    void show(const CrossingValue& value);

    // Whether the picture changed since the last takeChanged() (true at first).
    bool takeChanged();
    void changed() { changed_ = true; }
    // Paints the rows onto `context` (cleared to kBackground first by the caller).
    void paint(RecordingContext& context) const;

    // Values refused by a full queue.
    int64_t lostValues() const { return lostValues_; }

private:
    void send(int row, const std::vector<uint8_t>& bytes);

    ValueQueue& toProcessors_;
    ControlLayout layout_;
    int dragging_ = -1;     // the slider row being dragged
    int editing_ = -1;      // the field row with the keyboard
    std::u16string edit_;   // its text while edited
    bool changed_ = true;
    int64_t lostValues_ = 0;
};

} // namespace pmhost
