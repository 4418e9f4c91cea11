/*
 * Shows a ControlSurface in an X11 window. The constructor sizes and opens the window. handle()
 * turns the window's events into the surface's press, drag, wheel and key calls. paint() draws the
 * surface into an off-screen Cairo picture and copies that onto the window. The surface holds all
 * state of the rows, the scroll and any edit; the window keeps only its X window, the Cairo
 * surface bound to it, and whether the user closed it. The loop calls handle() for each event and
 * show() for each watched value, then paintIfNeeded(), which paints only when the surface reports
 * a change.
 */
#include "windows/control_window.h"

#include <cairo-xlib.h>
#include <cairo.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

#include "core/text.h"
#include "drawing/cairo_context.h"
#include "windows/panel_display.h"

namespace pmhost {

ControlWindow::ControlWindow(PanelDisplay& display, const Patch& patch, ValueQueue& toProcessors, int left, int top,
                             const std::string& title)
    : display_(display), surface_(patch, toProcessors)
{
    Display* x = display_.display();
    const int screen = DefaultScreen(x);
    const int width = surface_.width();
    // No taller than the screen: the rest of the rows scroll into view.
    const int height = surface_.preferredHeight(DisplayHeight(x, screen), top);
    // The view height is set before the window is created, so that the surface's scroll range
    // matches the window it opens with.
    surface_.setViewHeight(height);
    window_ = XCreateSimpleWindow(x, RootWindow(x, screen), left, top, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, BlackPixel(x, screen), WhitePixel(x, screen));
    XStoreName(x, window_, title.c_str());
    // As wide as the rows; as tall as the user likes, up to all of them.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PPosition | PSize | PMinSize | PMaxSize;
    hints->x = left;
    hints->y = top;
    hints->width = width;
    hints->height = height;
    // Equal minimum and maximum widths fix the width. The height may range from three rows (or the
    // start height, if that is smaller) up to the whole content.
    hints->min_width = hints->max_width = width;
    hints->min_height = std::min(height, 3 * ControlLayout::kRowHeight);
    hints->max_height = surface_.height();
    XSetWMNormalHints(x, window_, hints);
    XFree(hints);
    Atom deleteWindow = display_.deleteWindowAtom();
    XSetWMProtocols(x, window_, &deleteWindow, 1);
    // With Button1MotionMask, motion is reported only while the first button is held, which is all
    // drag() needs.
    XSelectInput(x, window_,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask | KeyPressMask |
                     StructureNotifyMask);
    // This Cairo surface is bound to the window at its starting size; the ConfigureNotify case
    // resizes it whenever the height changes.
    xSurface_ = cairo_xlib_surface_create(x, window_, DefaultVisual(x, screen), width, height);
    XMapWindow(x, window_);
    XFlush(x);
}

ControlWindow::~ControlWindow()
{
    if (xSurface_)
        cairo_surface_destroy(xSurface_);
    XDestroyWindow(display_.display(), window_);
    XFlush(display_.display());
}

bool ControlWindow::handle(const XEvent& event)
{
    if (event.xany.window != window_)
        return false;
    switch (event.type) {
    case Expose:
        // Only the last Expose of a run marks the picture changed, so a burst of exposures leads
        // to a single repaint.
        if (event.xexpose.count == 0)
            surface_.changed();
        break;
    case ConfigureNotify:
        // ConfigureNotify also arrives when the window is moved; only a change of height reaches
        // the surface, since the size hints fix the width.
        if (event.xconfigure.height != surface_.viewHeight()) {
            surface_.setViewHeight(event.xconfigure.height);
            cairo_xlib_surface_set_size(xSurface_, surface_.width(), surface_.viewHeight());
        }
        break;
    case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        const bool shift = (b.state & ShiftMask) != 0;
        // Button1 is the press. Buttons 4 and 5 are X's wheel notches up and down, and up counts
        // as positive steps.
        if (b.button == Button1)
            surface_.press(b.x, b.y, static_cast<uint32_t>(b.time), shift);
        else if (b.button == Button4 || b.button == Button5)
            surface_.wheel(b.x, b.y, b.button == Button4 ? 1 : -1, shift);
        break;
    }
    case MotionNotify:
        if (surface_.dragging())
            surface_.drag(event.xmotion.x, event.xmotion.y, (event.xmotion.state & ShiftMask) != 0);
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1)
            surface_.release();
        break;
    case KeyPress: {
        // XLookupString takes a non-const key event, hence the copy.
        XEvent copy = event;
        key(copy);
        break;
    }
    case ClientMessage:
        // On the window manager's close, the window is only unmapped and marked closed; it lives
        // on until destruction, and paintIfNeeded stops painting it.
        if (static_cast<unsigned long>(event.xclient.data.l[0]) == display_.deleteWindowAtom()) {
            closed_ = true;
            XUnmapWindow(display_.display(), window_);
        }
        break;
    default:
        break;
    }
    // Every event for this window counts as handled, even types it ignores.
    return true;
}

void ControlWindow::key(XEvent& event)
{
    char text[32] = {};
    KeySym symbol = NoSymbol;
    // The zeroed buffer keeps one byte back, so the text always ends with a zero.
    const int length = XLookupString(&event.xkey, text, sizeof text - 1, &symbol, nullptr);
    // Ctrl+S is checked first, so it asks for a save instead of typing "s" into a field.
    if ((event.xkey.state & ControlMask) != 0 && (symbol == XK_s || symbol == XK_S))
        return surface_.requestSave();
    switch (symbol) {
    case XK_Page_Up:
    case XK_KP_Page_Up:
        return surface_.key(ControlKey::PageUp);
    case XK_Page_Down:
    case XK_KP_Page_Down:
        return surface_.key(ControlKey::PageDown);
    case XK_Home:
    case XK_KP_Home:
        return surface_.key(ControlKey::Home);
    case XK_End:
    case XK_KP_End:
        return surface_.key(ControlKey::End);
    case XK_Up:
    case XK_KP_Up:
        return surface_.key(ControlKey::Up);
    case XK_Down:
    case XK_KP_Down:
        return surface_.key(ControlKey::Down);
    default:
        break;
    }
    // Scrolling keys have already gone to the surface; what remains matters only while a field or
    // value box has the keyboard.
    if (!surface_.editing())
        return;
    if (symbol == XK_Return || symbol == XK_KP_Enter)
        surface_.enter();
    else if (symbol == XK_Escape)
        surface_.escape();
    else if (symbol == XK_BackSpace)
        surface_.backspace();
    else if (length > 0)
        surface_.type(widen(std::string(text, static_cast<size_t>(length))));
}

void ControlWindow::show(const CrossingValue& value)
{
    surface_.show(value);
}

void ControlWindow::paintIfNeeded()
{
    if (closed_ || !surface_.takeChanged())
        return;
    paint();
}

void ControlWindow::paint()
{
    // Each paint draws the whole view afresh into a picture the window's size, cleared to the
    // background as ControlSurface::paint expects.
    CairoContext picture(surface_.width(), surface_.viewHeight());
    picture.clear(ControlSurface::kBackground, ControlSurface::kBackground, ControlSurface::kBackground);
    surface_.paint(picture);
    cairo_t* cr = cairo_create(xSurface_);
    cairo_set_source_surface(cr, picture.surface(), 0, 0);
    // With the SOURCE operator, the picture's pixels replace the window's instead of being blended
    // over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The Cairo surface and then the X connection are flushed, so the picture reaches the server
    // before the loop waits.
    cairo_surface_flush(xSurface_);
    XFlush(display_.display());
}

} // namespace pmhost
