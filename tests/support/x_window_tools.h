#pragma once
// Acting on windows of a (virtual) X display from a test: the pointer through xdotool (the
// XTEST extension, as a user's mouse), and a window's picture read back from the X server
// into an image the render helpers can read and keep as PNG.

#include <cairo-xlib.h>
#include <cairo.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "drawing/cairo_context.h"

namespace pmtest {

// Runs xdotool with `args` on `display`; whether it succeeded.
inline bool xdotool(const std::string& display, std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    ChildProcess tool(args, std::filesystem::temp_directory_path() / ("pmtest-xdotool-" + std::to_string(getpid()) + ".log"),
                      {"DISPLAY=" + display});
    const int status = tool.wait(std::chrono::seconds(10));
    if (status != 0)
        ADD_FAILURE() << "xdotool failed (" << status << "): " << tool.output();
    return status == 0;
}

// What `window` shows now, as the X server has it; null when the window is gone.
inline std::unique_ptr<pmhost::CairoContext> captureWindow(const std::string& display, unsigned long window)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x) {
        ADD_FAILURE() << "cannot open " << display;
        return nullptr;
    }
    // A window that went away is an answer here, not a reason for Xlib to end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, window, &attributes) || attributes.width < 1) {
        XCloseDisplay(x);
        return nullptr;
    }
    auto image = std::make_unique<pmhost::CairoContext>(attributes.width, attributes.height);
    cairo_surface_t* source = cairo_xlib_surface_create(x, window, attributes.visual, attributes.width, attributes.height);
    cairo_t* cr = cairo_create(image->surface());
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    XCloseDisplay(x);
    return image;
}

// Asks `window` to close, as a window manager does when the user clicks its close button.
inline void closeWindow(const std::string& display, unsigned long window)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x) {
        ADD_FAILURE() << "cannot open " << display;
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XCloseDisplay(x);
}

} // namespace pmtest
