#include "windows/panel_display.h"

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <vector>

#include <X11/Xlib.h>

#include "core/host_error.h"

namespace pmhost {

PanelDisplay::PanelDisplay(const std::string& name)
{
    const char* environment = std::getenv("DISPLAY");
    name_ = !name.empty() ? name : environment ? environment : "";
    if (name_.empty())
        throw HostError("no X display to show the panels on: DISPLAY is not set (run pmhost play in a "
                        "desktop session, or under xvfb-run; a patch without panels needs no display)");
    display_ = XOpenDisplay(name_.c_str());
    if (!display_)
        throw HostError("cannot open the X display \"" + name_ +
                        "\" to show the panels on (is the X server running and may this user use it?)");
    deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    // Xlib's default ends the program on any protocol error; a window something else destroyed
    // is no reason to stop the audio. Such errors are reported and the run goes on.
    XSetErrorHandler([](Display* display, XErrorEvent* error) {
        char text[256];
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "pmhost: X error on the panel display: %s (request %d)\n", text,
                     static_cast<int>(error->request_code));
        return 0;
    });
    // A lost connection: Xlib calls the first handler (which would print a line of its own),
    // then the exit handler, which here only takes note.
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(display_, &PanelDisplay::onConnectionLost, this);
}

void PanelDisplay::onConnectionLost(Display*, void* self)
{
    auto* display = static_cast<PanelDisplay*>(self);
    if (display->lost_)
        return;
    display->lost_ = true;
    if (display->onLost_)
        display->onLost_();
}

PanelDisplay::~PanelDisplay()
{
    if (!display_)
        return;
    if (!lost_) {
        XCloseDisplay(display_);
        return;
    }
    static std::vector<Display*> lostDisplays;
    lostDisplays.push_back(display_);
}

void PanelDisplay::waitForEvents(int milliseconds) const
{
    XFlush(display_);
    if (lost_)
        return;
    if (XPending(display_) > 0)
        return;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    poll(&fd, 1, milliseconds);
}

} // namespace pmhost
