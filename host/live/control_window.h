#pragma once
// The control window of a live run (pmhost play --controls): every value pin of every processor
// in one X11 window, laid out by ControlLayout and painted through the host's drawing context
// (the Cairo context panels draw into), so a module can be played before it has a panel.
//
// Playing it: a press or a drag on a slider sets the pin to the value under the pointer; a
// press on a toggle flips it; a press on a field gives it the keyboard, typing edits the text,
// Enter sends it, Escape drops the edit. A value goes to its processor through the same queue
// the panels use (toProcessors), and the event log names "controls" as where it came from.
// What the processors receive on their inputs and send from their outputs comes back through
// show(), so the window follows values set by the patch, by panels and by other processors.
//
// Threads: the user-interface thread only. Ownership: refers to the display and the queue,
// which must outlive it; owns its X window.

#include <cstdint>
#include <string>

#include "engine/value_queue.h"
#include "live/control_layout.h"

typedef union _XEvent XEvent;
typedef struct _cairo_surface cairo_surface_t;

namespace pmhost {

class PanelDisplay;

class ControlWindow {
public:
    // Opens the window at (`x`, `y`) (a window manager may place it elsewhere), titled
    // `title`, and maps it.
    ControlWindow(PanelDisplay& display, const Patch& patch, ValueQueue& toProcessors, int x, int y,
                  const std::string& title);
    ~ControlWindow();
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    // Whether `event` belongs to this window; if so, handles it.
    bool handle(const XEvent& event);
    // A value a processor pin received or sent (`value.to` an input; else `value.from` an
    // output); pins the window does not show are ignored.
    void show(const CrossingValue& value);
    // Repaints when something changed since the last paint.
    void paintIfNeeded();

    bool closed() const { return closed_; }
    unsigned long window() const { return window_; }
    const ControlLayout& layout() const { return layout_; }
    // Values refused by a full queue.
    int64_t lostValues() const { return lostValues_; }

private:
    void press(int x, int y);
    void drag(int x);
    void key(XEvent& event);
    void send(int row, const std::vector<uint8_t>& bytes);
    void paint();

    PanelDisplay& display_;
    ValueQueue& toProcessors_;
    ControlLayout layout_;
    unsigned long window_ = 0;
    cairo_surface_t* surface_ = nullptr;
    int dragging_ = -1;     // the slider row being dragged
    int editing_ = -1;      // the field row with the keyboard
    std::u16string edit_;   // its text while edited
    bool dirty_ = true;
    bool closed_ = false;
    int64_t lostValues_ = 0;
};

} // namespace pmhost
