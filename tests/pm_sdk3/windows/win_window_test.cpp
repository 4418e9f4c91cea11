// Panel windows on real Win32: the module's window class and its count of open windows, the
// window's place and style, failed creation, a panel released with its window open, the window
// procedure's messages, painting, and the pointer capture.

#include <gmock/gmock.h>

#include <vector>

#include "win_kit.h"

using namespace pmhost;
using namespace wintest;

namespace {

class PanelWindows : public WindowKitTest {
protected:
    // Lays the panel out at `rect` and opens its window in `parentWindow`; the window, or null.
    HWND open(Panel& p, HWND parentWindow, hostabi::IntRect rect = {0, 60, 0, 100})
    {
        EXPECT_EQ(p.winGdi->arrange(&rect), 0);
        HWND window = reinterpret_cast<HWND>(1);
        EXPECT_EQ(p.winGdi->createPanelWindow(parentWindow, &window), 0);
        return window;
    }
    HWND open(Panel& p) { return open(p, parent.handle()); }

    std::vector<winkit::WindowEvent> events(Panel& p)
    {
        std::vector<winkit::WindowEvent> all(static_cast<size_t>(p.probe->eventCount()));
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(p.probe->readEvent(static_cast<int32_t>(i), &all[i]), 0);
        return all;
    }
};

TEST_F(PanelWindows, ClassLivesFromTheModulesFirstWindowToItsLast)
{
    // Two panels on different window bases share the module's class and count.
    Panel a = create(u"WinGdi");
    Panel b = create(u"PmWinGdi");
    EXPECT_FALSE(classRegistered());
    EXPECT_EQ(a.probe->openWindowCount(), 0);

    HWND first = open(a);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(classRegistered());
    EXPECT_EQ(a.probe->openWindowCount(), 1);
    HWND second = open(b);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(b.probe->openWindowCount(), 2);

    // The class as fillWindowClass describes it, registered under the module's own handle.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    ASSERT_TRUE(GetClassInfoExW(module(), L"DefaultMpWClass", &windowClass));
    EXPECT_EQ(windowClass.style, static_cast<UINT>(CS_VREDRAW | CS_HREDRAW));
    EXPECT_NE(windowClass.lpfnWndProc, nullptr);
    EXPECT_EQ(windowClass.hInstance, module());
    EXPECT_EQ(windowClass.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(windowClass.cbClsExtra, 0);
    EXPECT_EQ(windowClass.cbWndExtra, 0);
    EXPECT_EQ(windowClass.hbrBackground, nullptr);
    EXPECT_EQ(windowClass.lpszMenuName, nullptr);
    EXPECT_EQ(windowClass.hIcon, nullptr);

    // Closing the first keeps the class; closing it again changes nothing.
    EXPECT_EQ(a.winGdi->destroyPanelWindow(), 0);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(a.probe->window(), nullptr);
    EXPECT_TRUE(IsWindow(second));
    EXPECT_EQ(a.probe->openWindowCount(), 1);
    EXPECT_TRUE(classRegistered());
    EXPECT_EQ(a.winGdi->destroyPanelWindow(), 0);
    EXPECT_EQ(a.probe->openWindowCount(), 1);
    EXPECT_TRUE(classRegistered());

    // Closing the last unregisters it; a window opened afterwards registers it again.
    EXPECT_EQ(b.winGdi->destroyPanelWindow(), 0);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(b.probe->openWindowCount(), 0);
    EXPECT_FALSE(classRegistered());
    EXPECT_EQ(b.winGdi->destroyPanelWindow(), 0);
    EXPECT_EQ(b.probe->openWindowCount(), 0);

    HWND again = open(a);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(classRegistered());
    EXPECT_EQ(a.winGdi->destroyPanelWindow(), 0);
    EXPECT_FALSE(classRegistered());
}

TEST_F(PanelWindows, WindowTakesTheArrangedRectangleInsideTheHostsWindow)
{
    Panel p = create(u"WinGdi");
    // top 5, bottom 45, left 10, right 110
    HWND window = open(p, parent.handle(), {5, 45, 10, 110});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(p.probe->window(), static_cast<void*>(window));
    EXPECT_EQ(GetParent(window), parent.handle());

    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    EXPECT_STREQ(className, L"DefaultMpWClass");
    const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_POPUP), static_cast<DWORD>(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY, 0);
    EXPECT_NE(GetWindowLongPtrW(window, GWLP_USERDATA), 0);

    RECT placed{};
    GetWindowRect(window, &placed);
    MapWindowPoints(HWND_DESKTOP, parent.handle(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.top, 5);
    EXPECT_EQ(placed.right, 110);
    EXPECT_EQ(placed.bottom, 45);
    EXPECT_EQ(p.winGdi->destroyPanelWindow(), 0);
}

TEST_F(PanelWindows, FailedCreationUndoesTheCount)
{
    HWND gone = nullptr;
    {
        HostWindow closed;
        gone = closed.handle();
    }
    struct Case {
        const char* name;
        HWND parentWindow;
    };
    // A child window needs a living parent.
    const Case cases[] = {{"no parent", nullptr}, {"a destroyed parent", gone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p = create(u"WinGdi");
        Panel other = create(u"WinGdi");

        // Alone: the count goes back to 0 and the class registered for it goes too.
        EXPECT_EQ(open(p, c.parentWindow), nullptr);
        EXPECT_EQ(p.probe->window(), nullptr);
        EXPECT_EQ(p.probe->openWindowCount(), 0);
        EXPECT_FALSE(classRegistered());

        // Beside an open window: the count goes back to 1 and the class stays.
        ASSERT_NE(open(other), nullptr);
        EXPECT_EQ(open(p, c.parentWindow), nullptr);
        EXPECT_EQ(p.probe->openWindowCount(), 1);
        EXPECT_TRUE(classRegistered());
        // The failed panel has no window to destroy; the other still closes the class.
        EXPECT_EQ(p.winGdi->destroyPanelWindow(), 0);
        EXPECT_EQ(p.probe->openWindowCount(), 1);
        EXPECT_EQ(other.winGdi->destroyPanelWindow(), 0);
        EXPECT_EQ(p.probe->openWindowCount(), 0);
        EXPECT_FALSE(classRegistered());
    }

    // Nowhere to put the window: refused before anything is counted.
    Panel p = create(u"WinGdi");
    EXPECT_EQ(p.winGdi->createPanelWindow(parent.handle(), nullptr), -1);
    EXPECT_EQ(p.probe->openWindowCount(), 0);
    EXPECT_FALSE(classRegistered());
}

TEST_F(PanelWindows, PanelReleasedWithItsWindowOpenDestroysTheWindowFirst)
{
    Panel stays = create(u"PmWinGdi");
    HWND staying = open(stays);
    ASSERT_NE(staying, nullptr);

    for (const char16_t* name : {u"WinGdi", u"PmWinGdi"}) {
        SCOPED_TRACE(narrow(name));
        Panel goes = create(name);
        HWND going = open(goes);
        ASSERT_NE(going, nullptr);
        EXPECT_EQ(stays.probe->openWindowCount(), 2);
        // Something for the window to do once the panel is gone.
        InvalidateRect(going, nullptr, TRUE);
        PostMessageW(going, WM_LBUTTONDOWN, MK_LBUTTON, 0);

        goes.reset();
        EXPECT_FALSE(IsWindow(going));
        EXPECT_EQ(stays.probe->openWindowCount(), 1);
        EXPECT_TRUE(classRegistered());
        pumpWindowMessages();
        EXPECT_EQ(GetWindow(parent.handle(), GW_CHILD), staying);
    }

    // The last window goes with its panel and takes the class with it.
    stays.reset();
    EXPECT_FALSE(IsWindow(staying));
    EXPECT_FALSE(classRegistered());
    EXPECT_EQ(GetWindow(parent.handle(), GW_CHILD), nullptr);
    // What is left of the host's references: the plain links of the three panels (legacy and
    // IMpHostWinGdi each, IPmHostWindowsGfx for the two PmGuiWindowsGfxBase panels).
    EXPECT_EQ(host.references(), 3 + 2 + 3);
}

TEST_F(PanelWindows, WindowProcedureDispatchesMessagesToTheHandlers)
{
    Panel p = create(u"WinGdi");
    HWND window = open(p);
    ASSERT_NE(window, nullptr);
    pumpWindowMessages();
    p.probe->clearEvents();

    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int32_t kind;
        int32_t flags;
        int32_t x;
        int32_t y;
    };
    const Case cases[] = {
        {"WM_MOUSEMOVE", WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(3, 7), winkit::kPointerMoved, MK_SHIFT, 3, 7},
        {"WM_LBUTTONDOWN", WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(0xFFFF0010), winkit::kLeftButtonDown,
         MK_LBUTTON, 16, -1},
        {"WM_LBUTTONUP", WM_LBUTTONUP, 0, static_cast<LPARAM>(0x80007FFF), winkit::kLeftButtonUp, 0, 32767, -32768},
        {"WM_TIMER", WM_TIMER, 1, 0, winkit::kTimerElapsed, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.probe->clearEvents();
        EXPECT_EQ(SendMessageW(window, c.message, c.wParam, c.lParam), 1);
        const std::vector<winkit::WindowEvent> seen = events(p);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, c.kind);
        EXPECT_EQ(seen[0].flags, c.flags);
        EXPECT_EQ(seen[0].x, c.x);
        EXPECT_EQ(seen[0].y, c.y);
    }

    // The panel's pin followed the button, through the first-generation host service.
    ASSERT_EQ(host.transmissions().size(), 2u);
    EXPECT_EQ(host.transmissions()[0].channel, PinChannel::Legacy);
    EXPECT_EQ(host.transmissions()[0].pinId, winkit::kPressedPin);
    EXPECT_EQ(host.transmissions()[0].asBool(), true);
    EXPECT_EQ(host.transmissions()[1].asBool(), false);

    // Through the message queue as well.
    p.probe->clearEvents();
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(40, 20));
    pumpWindowMessages();
    std::vector<winkit::WindowEvent> seen = events(p);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, winkit::kLeftButtonDown);
    EXPECT_EQ(seen[0].flags, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(seen[0].x, 40);
    EXPECT_EQ(seen[0].y, 20);

    // Other messages get the default handling.
    p.probe->clearEvents();
    EXPECT_EQ(SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"panel")), TRUE);
    EXPECT_EQ(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 5);
    EXPECT_EQ(SendMessageW(window, WM_USER + 7, 1, 2), 0);
    EXPECT_EQ(p.probe->eventCount(), 0);

    // WM_CLOSE destroys the window itself; the panel still counts it until it lets it go.
    EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(p.probe->openWindowCount(), 1);
    EXPECT_EQ(p.winGdi->destroyPanelWindow(), 0);
    EXPECT_EQ(p.probe->openWindowCount(), 0);
    EXPECT_FALSE(classRegistered());
}

TEST_F(PanelWindows, DestroyingAWindowWithoutParentEndsTheMessageLoop)
{
    struct Case {
        const char* name;
        bool topLevel;
        bool throughClose; // WM_CLOSE rather than destroyPanelWindow
    };
    const Case cases[] = {
        {"child window, destroyPanelWindow", false, false},
        {"child window, WM_CLOSE", false, true},
        {"window without parent, destroyPanelWindow", true, false},
        {"window without parent, WM_CLOSE", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p = create(u"WinGdi");
        if (c.topLevel)
            p.probe->setWindowStyles(static_cast<int32_t>(WS_POPUP), 0); // a window of its own, not shown
        HWND window = open(p, c.topLevel ? nullptr : parent.handle());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(GetParent(window) == nullptr, c.topLevel);
        pumpWindowMessages();

        if (c.throughClose)
            SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(p.winGdi->destroyPanelWindow(), 0);
        EXPECT_FALSE(IsWindow(window));
        int exitCode = -1;
        EXPECT_EQ(pumpWindowMessages(&exitCode), c.topLevel);
        if (c.topLevel) {
            EXPECT_EQ(exitCode, 0);
        }
        EXPECT_EQ(p.probe->openWindowCount(), 0);
    }
}

TEST_F(PanelWindows, PaintingGoesThroughBeginPaintAndEndPaint)
{
    Panel p = create(u"WinGdi");
    // Without a window there is nothing to repaint.
    EXPECT_EQ(p.probe->invalidate(nullptr, 1), FALSE);

    HWND window = open(p, parent.handle(), {0, 60, 0, 100});
    ASSERT_NE(window, nullptr);
    UpdateWindow(window);
    pumpWindowMessages();
    p.probe->clearEvents();
    RECT pending{};
    EXPECT_FALSE(GetUpdateRect(window, &pending, FALSE));

    struct Case {
        const char* name;
        const int32_t* area;
        RECT expected;
    };
    const int32_t part[4] = {5, 6, 25, 26};
    const Case cases[] = {
        {"part of the window", part, {5, 6, 25, 26}},
        {"the whole window", nullptr, {0, 0, 100, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.probe->clearEvents();
        EXPECT_EQ(p.probe->invalidate(c.area, 0), TRUE);
        ASSERT_TRUE(GetUpdateRect(window, &pending, FALSE));
        EXPECT_EQ(pending.left, c.expected.left);
        EXPECT_EQ(pending.top, c.expected.top);
        EXPECT_EQ(pending.right, c.expected.right);
        EXPECT_EQ(pending.bottom, c.expected.bottom);

        UpdateWindow(window);
        const std::vector<winkit::WindowEvent> seen = events(p);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, winkit::kPaint);
        EXPECT_NE(seen[0].deviceContext, nullptr);
        EXPECT_EQ(seen[0].paintedWindow, static_cast<void*>(window));
        // BeginPaint clipped the context to what was invalid; EndPaint validated it.
        EXPECT_THAT(seen[0].clipBox, testing::ElementsAre(c.expected.left, c.expected.top, c.expected.right,
                                                          c.expected.bottom));
        EXPECT_FALSE(GetUpdateRect(window, &pending, FALSE));
        pumpWindowMessages();
        EXPECT_EQ(p.probe->eventCount(), 1);
    }
    EXPECT_EQ(p.winGdi->destroyPanelWindow(), 0);
}

TEST_F(PanelWindows, CaptureHelpersWorkOnThePanelsWindow)
{
    Panel p = create(u"WinGdi");
    // Without a window the panel never holds the capture.
    EXPECT_EQ(p.probe->getCapture(), 0);

    HWND window = open(p);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(p.probe->getCapture(), 0);
    EXPECT_EQ(p.probe->setCapture(), 0);
    EXPECT_EQ(GetCapture(), window);
    EXPECT_EQ(p.probe->getCapture(), 1);

    // Another window taking the capture takes it from the panel.
    SetCapture(parent.handle());
    EXPECT_EQ(p.probe->getCapture(), 0);
    EXPECT_EQ(p.probe->setCapture(), 0);
    EXPECT_EQ(p.probe->getCapture(), 1);

    EXPECT_EQ(p.probe->releaseCapture(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(p.probe->getCapture(), 0);
    EXPECT_EQ(p.winGdi->destroyPanelWindow(), 0);
}

} // namespace
