#include "windows/control_window.h"

#include <cairo-xlib.h>
#include <cairo.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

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
    const int height = surface_.height();
    window_ = XCreateSimpleWindow(x, RootWindow(x, screen), left, top, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, BlackPixel(x, screen), WhitePixel(x, screen));
    XStoreName(x, window_, title.c_str());
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = left;
    hints->y = top;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(x, window_, hints);
    XFree(hints);
    Atom deleteWindow = display_.deleteWindowAtom();
    XSetWMProtocols(x, window_, &deleteWindow, 1);
    XSelectInput(x, window_,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask | KeyPressMask |
                     StructureNotifyMask);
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
        if (event.xexpose.count == 0)
            surface_.changed();
        break;
    case ButtonPress:
        if (event.xbutton.button == Button1)
            surface_.press(event.xbutton.x, event.xbutton.y);
        break;
    case MotionNotify:
        if (surface_.dragging())
            surface_.drag(event.xmotion.x);
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1)
            surface_.release();
        break;
    case KeyPress: {
        XEvent copy = event;
        key(copy);
        break;
    }
    case ClientMessage:
        if (static_cast<unsigned long>(event.xclient.data.l[0]) == display_.deleteWindowAtom()) {
            closed_ = true;
            XUnmapWindow(display_.display(), window_);
        }
        break;
    default:
        break;
    }
    return true;
}

void ControlWindow::key(XEvent& event)
{
    if (!surface_.editing())
        return;
    char text[32] = {};
    KeySym symbol = NoSymbol;
    const int length = XLookupString(&event.xkey, text, sizeof text - 1, &symbol, nullptr);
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
    CairoContext picture(surface_.width(), surface_.height());
    picture.clear(ControlSurface::kBackground, ControlSurface::kBackground, ControlSurface::kBackground);
    surface_.paint(picture);
    cairo_t* cr = cairo_create(xSurface_);
    cairo_set_source_surface(cr, picture.surface(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(xSurface_);
    XFlush(display_.display());
}

} // namespace pmhost
