#pragma once
// What the control window of a live run does, whichever windowing system shows it (the X11
// window of control_window.h, the Win32 one of win32_control_window.h): the rows of ControlLayout,
// what the pointer, the wheel and the keyboard do to them, the values they send, and their
// picture painted through the host's drawing interface (the Cairo or the GDI+ context panels
// draw into).
//
// The window shows a view of the rows, as tall as the window (viewHeight), scrolled by the
// wheel, by Page Up/Down, Home, End and the arrow keys, and by the scroll bar at its right edge
// (drag its thumb, or press above or below it for a page). It starts no taller than the screen
// (preferredHeight). A press on a heading folds its rows away or shows them again.
//
// Playing it: a press or a drag on a slider sets the pin to the value under the pointer; with
// Shift held the drag is fine (the value moves a tenth as far as the pointer). The wheel over a
// slider moves it a step (a hundredth of its track, a whole value for an int; with Shift a
// thousandth); elsewhere it scrolls. A double click on a slider or its value box sets the
// description's default. A press on a slider's value box gives it the keyboard for a number
// (or a name the description gives the value) and Enter sends it, held to the range. A press on
// a toggle flips it; a press on a field gives it the keyboard, typing edits the text, Enter
// sends it, Escape drops the edit. A value goes to its processor through the queue the panels
// use (toProcessors), and the event log names "controls" as where it came from. What the
// processors receive on their inputs and send from their outputs comes back through show().
//
// Coordinates given to press(), drag() and wheel() are the window's (the view's); the layout's
// are the content's: content y = view y + scroll().
//
// Threads: the user-interface thread only. Ownership: refers to the queue, which must outlive
// it; copies what it needs of the patch.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/call_logging_context.h"
#include "engine/value_queue.h"
#include "patch/patch_state.h"
#include "windows/control_layout.h"

namespace pmhost {

enum class ControlKey { PageUp, PageDown, Home, End, Up, Down };

class ControlSurface {
public:
    // The grey the picture lies on: clear the context to it before paint().
    static constexpr uint8_t kBackground = 0xEC;
    // The scroll bar's width, right of the rows.
    static constexpr int kScrollBarWidth = 14;
    // The longest gap between the presses of a double click, in milliseconds.
    static constexpr uint32_t kDoubleClickMs = 400;
    // How much finer a drag with Shift held is.
    static constexpr double kFineDrag = 10;

    ControlSurface(const Patch& patch, ValueQueue& toProcessors);

    const ControlLayout& layout() const { return layout_; }
    // The picture's width: the rows' and the scroll bar's.
    int width() const;
    // The content's height (at least one row high), and the height of the window's view of it.
    int height() const;
    int viewHeight() const { return viewHeight_; }
    // The height the window starts at on a screen `screenHeight` pixels tall with its top at
    // `top`: the content's, at most what fits above the screen's bottom (and at least 3 rows).
    int preferredHeight(int screenHeight, int top) const;
    // The window's height changed (the scroll is held inside the content).
    void setViewHeight(int height);
    int scroll() const { return scroll_; }
    void scrollTo(int y);

    // The first button pressed at (x, y) at `timeMs` (the event's time, for double clicks): a
    // slider takes the value there and follows drag() until release(), a toggle flips, a field
    // or a value box takes the keyboard (and any other press ends an edit without sending it),
    // a heading folds, the scroll bar scrolls.
    void press(int x, int y, uint32_t timeMs = 0, bool fine = false);
    // The pointer moved to (x, y) with the button held; `fine` with Shift held.
    void drag(int x, int y = 0, bool fine = false);
    void release();
    // The wheel turned `steps` notches at (x, y): positive away from the user (up).
    void wheel(int x, int y, int steps, bool fine = false);
    // Keys that scroll (whether or not a field has the keyboard).
    void key(ControlKey key);
    // Whether the pointer holds a slider (or the scroll bar), and whether a field has the keyboard.
    bool dragging() const { return dragging_ >= 0 || thumbGrip_ >= 0; }
    bool editing() const { return editing_ >= 0; }

    // Keys while a field has the keyboard (ignored otherwise): text typed (UTF-16 code units;
    // control characters are dropped, and what does not fit in the field's length is refused),
    // Backspace, Enter (the text is sent; a number that does not read as one keeps the edit) and
    // Escape (the edit is dropped).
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
    // Paints the view onto `context` (width() x viewHeight(), cleared to kBackground first by
    // the caller).
    void paint(CallLoggingContext& context) const;

    // Values refused by a full queue.
    int64_t lostValues() const { return lostValues_; }

    // The pins the user set on the rows, with the value each holds now.
    std::vector<StateValue> valuesSet() const;
    // The user asked to save the state (Ctrl+S); takeSaveRequest() says so once.
    void requestSave() { saveRequested_ = true; }
    bool takeSaveRequest();

private:
    void send(int row, const std::vector<uint8_t>& bytes);
    void beginEdit(int row, bool number);
    void step(int row, int steps, bool fine);
    // The scroll bar's track and thumb, in view coordinates; a thumb of height 0 when all fits.
    ControlRect scrollTrack() const;
    ControlRect scrollThumb() const;
    int maxScroll() const;

    ValueQueue& toProcessors_;
    ControlLayout layout_;
    int viewHeight_ = 0;
    int scroll_ = 0;
    int dragging_ = -1;        // the slider row being dragged
    int dragAnchorX_ = 0;      // where a fine drag measures from, and the fraction there
    double dragAnchor_ = 0;
    bool dragFine_ = false;
    int thumbGrip_ = -1;       // where the scroll bar's thumb is held, from its top; -1: not held
    int editing_ = -1;         // the field or value box row with the keyboard
    bool editingNumber_ = false;
    std::u16string edit_;      // its text while edited
    int lastPressRow_ = -1;    // for double clicks
    uint32_t lastPressMs_ = 0;
    bool changed_ = true;
    int64_t lostValues_ = 0;
    std::vector<bool> userSet_;  // per row
    bool saveRequested_ = false;
};

} // namespace pmhost
