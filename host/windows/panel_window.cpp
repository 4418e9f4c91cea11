#include "windows/panel_window.h"

#include <cairo-xlib.h>
#include <cairo.h>
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <vector>

#include "drawing/cairo_context.h"
#include "windows/panel_display.h"

namespace pmhost {

namespace {

// Panels do not paint their background; the window shows them on a light grey.
constexpr uint8_t kBackground = 0xEC;

} // namespace

PanelWindow::PanelWindow(PanelDisplay& display, PanelSide& panels, int32_t instance, int left, int top, int width,
                         int height, const std::string& title, const std::string& instanceName)
    : display_(display), panels_(panels), instance_(instance), width_(width), height_(height)
{
    Display* x = display_.display();
    const int screen = DefaultScreen(x);
    window_ = XCreateSimpleWindow(x, RootWindow(x, screen), left, top, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, BlackPixel(x, screen),
                                  WhitePixel(x, screen));
    // The title: WM_NAME for older window managers (which take it as Latin-1), _NET_WM_NAME as
    // UTF-8 for the rest.
    XStoreName(x, window_, title.c_str());
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    for (const char* property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
        XChangeProperty(x, window_, XInternAtom(x, property, False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    std::string name = instanceName, className = "pmhost";
    XClassHint classHint{name.data(), className.data()};
    XSetClassHint(x, window_, &classHint);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        XTextProperty machine{reinterpret_cast<unsigned char*>(host), XA_STRING, 8, std::strlen(host)};
        XSetWMClientMachine(x, window_, &machine);
    }
    const long pid = getpid();
    XChangeProperty(x, window_, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);

    // The panel's size is the patch's: the window keeps it.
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
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                     LeaveWindowMask | StructureNotifyMask);
    surface_ = cairo_xlib_surface_create(x, window_, DefaultVisual(x, screen), width, height);
    collect();
    XMapWindow(x, window_);
    XFlush(x);
}

PanelWindow::~PanelWindow()
{
    // A display that went away stays locked (panel_display.h): the surface is kept unreleased.
    if (display_.lost()) {
        static std::vector<cairo_surface_t*> lostSurfaces;
        lostSurfaces.push_back(surface_);
        return;
    }
    Display* x = display_.display();
    if (grabbed_)
        XUngrabPointer(x, CurrentTime);
    if (surface_)
        cairo_surface_destroy(surface_);
    XDestroyWindow(x, window_);
    XFlush(x);
}

int32_t PanelWindow::flagsFor(unsigned int state, bool pressStart) const
{
    return pointer_flags::forPointer(pressStart, (state & Button1Mask) != 0, (state & ShiftMask) != 0,
                                     (state & ControlMask) != 0);
}

bool PanelWindow::handle(const XEvent& event)
{
    if (event.xany.window != window_)
        return false;
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0)
            dirty_ = true;
        break;
    case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        if (b.button == Button4 || b.button == Button5)
            break; // wheel steps are not presses
        const bool first = b.button == Button1;
        perform(PanelAction::Kind::PointerDown, first ? flagsFor(b.state, true) : 0, b.x, b.y);
        break;
    }
    case MotionNotify: {
        const XMotionEvent& m = event.xmotion;
        perform(PanelAction::Kind::PointerMove, flagsFor(m.state, false), m.x, m.y);
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        if (b.button != Button1)
            break;
        perform(PanelAction::Kind::PointerUp, flagsFor(b.state, false), b.x, b.y);
        // A drag that ends outside the window may have told the panel it is hovered (a plain
        // drag does): letting go there ends hovering.
        if (b.x < 0 || b.y < 0 || b.x >= width_ || b.y >= height_) {
            pointerInside_ = false;
            perform(PanelAction::Kind::Leave, 0, b.x, b.y);
        }
        break;
    }
    case EnterNotify:
    case LeaveNotify:
    {
        // The pointer's own crossings, and the one a released grab reports when the pointer
        // was let go outside; the panel hears of each change once.
        const bool inside = event.type == EnterNotify;
        if (inside != pointerInside_) {
            pointerInside_ = inside;
            perform(inside ? PanelAction::Kind::Hover : PanelAction::Kind::Leave, 0, event.xcrossing.x,
                    event.xcrossing.y);
        }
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

void PanelWindow::perform(PanelAction::Kind kind, int32_t flags, int x, int y)
{
    PanelAction action;
    action.instance = instance_;
    action.kind = kind;
    action.flags = flags;
    action.x = static_cast<float>(x);
    action.y = static_cast<float>(y);
    panels_.perform(action);
    collect();
}

void PanelWindow::paintIfNeeded()
{
    if (!dirty_ || closed_ || display_.lost())
        return;
    dirty_ = false;
    CairoContext picture(width_, height_);
    picture.clear(kBackground, kBackground, kBackground);
    panels_.panel(instance_).render(picture.object());
    collect();

    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_surface(cr, picture.surface(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    XFlush(display_.display());
    ++paints_;
}

void PanelWindow::collect()
{
    // What the panel sent (during a render, say) goes on to the processors first.
    panels_.forward(instance_);
    GuiHost& host = panels_.host(instance_);
    if (!host.invalidations().empty())
        dirty_ = true;

    Display* x = display_.display();
    if (display_.lost()) {
        // Nothing more is asked of a display that went away.
    } else if (host.captured() && !grabbed_) {
        grabbed_ = XGrabPointer(x, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    } else if (!host.captured() && grabbed_) {
        XUngrabPointer(x, CurrentTime);
        grabbed_ = false;
    }
    // What the panel sent has gone on to the processors; the records are done with.
    host.clearRecords();
}

} // namespace pmhost
