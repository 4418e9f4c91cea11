// The drawing panel base: measure, arrange and the layout rectangle, the pointer defaults, the
// repaint and capture helpers, and a panel that never got its host.

#include <gmock/gmock.h>

#include <limits>

#include "gui_kit.h"

using namespace pmhost;
using namespace guitest;
namespace hostabi = pmhost::abi;

namespace {

class Layout : public KitTest {};
GUI_KIT_INSTANTIATE(Layout);

TEST_P(Layout, MeasureRaisesEachSideToAtLeastOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        hostabi::Size available;
        hostabi::Size desired;
    };
    // Each available side below 1, including 0, negatives and NaN, comes back as 1, and any side
    // of at least 1 is returned unchanged: 0.5 by 300 gives 1 by 300, while 1e9 by 2.5 stays as it
    // is.
    const Case cases[] = {
        {{0.5f, 300.0f}, {1.0f, 300.0f}}, {{250.0f, 80.0f}, {250.0f, 80.0f}}, {{0.0f, 0.0f}, {1.0f, 1.0f}},
        {{-20.0f, 1.0f}, {1.0f, 1.0f}},   {{nan, nan}, {1.0f, 1.0f}},         {{1e9f, 2.5f}, {1e9f, 2.5f}},
    };
    GuiHost host;
    GuiPanel panel = create(u"Pins", host);
    for (const Case& c : cases) {
        auto desired = panel.measure(c.available);
        // measure yields no value on failure, so the dereferences below need this assertion first.
        ASSERT_TRUE(desired);
        EXPECT_EQ(desired->width, c.desired.width) << c.available.width;
        EXPECT_EQ(desired->height, c.desired.height) << c.available.height;
    }
    // Measuring, unlike arranging, never asks the host for a repaint.
    EXPECT_TRUE(host.invalidations().empty());
}

TEST_P(Layout, ArrangeRepaintsOnlyWhenTheRectangleChanges)
{
    GuiHost host;
    GuiPanel panel = create(u"Pins", host);
    const hostabi::Rect a{10, 20, 110, 80}, b{10, 20, 110, 81};
    // The same rectangle twice gives one invalidation; b differs only in its bottom edge, 80
    // against 81, which is enough for a second.
    EXPECT_EQ(panel.arrange(a), 0);
    EXPECT_EQ(panel.arrange(a), 0);
    ASSERT_EQ(host.invalidations().size(), 1u);
    // An invalidation recorded without an area covers the whole panel.
    EXPECT_FALSE(host.invalidations()[0]) << "the whole panel";
    EXPECT_EQ(panel.arrange(b), 0);
    EXPECT_EQ(host.invalidations().size(), 2u);

    // On the current revision the layout rectangle is the last one arranged, b.
    auto rect = panel.layoutRect();
    if (earlier()) {
        EXPECT_FALSE(rect) << "the earlier revision has no slot for it";
    } else {
        ASSERT_TRUE(rect);
        EXPECT_EQ(rect->left, 10.0f);
        EXPECT_EQ(rect->top, 20.0f);
        EXPECT_EQ(rect->right, 110.0f);
        EXPECT_EQ(rect->bottom, 81.0f);
    }
}

TEST_P(Layout, PointerOperationsAnswerZeroAndChangeNothing)
{
    GuiHost host;
    GuiPanel panel = create(u"Pins", host);
    // Flags from none to every bit set (-1), at a point far outside any panel, must all be ignored
    // alike.
    for (int32_t flags : {0, 0x10, 0x10000, -1}) {
        const hostabi::Point at{-5.0f, 1e6f};
        EXPECT_EQ(panel.pointerDown(flags, at), 0);
        EXPECT_EQ(panel.pointerMove(flags, at), 0);
        EXPECT_EQ(panel.pointerUp(flags, at), 0);
        EXPECT_EQ(panel.graphics2()->hitTest(at), 0);
        if (!earlier()) {
            EXPECT_EQ(panel.graphics3()->hitTest2(flags, at), 0);
        }
    }
    EXPECT_EQ(panel.render(nullptr), 0);
    EXPECT_TRUE(host.invalidations().empty());
    EXPECT_TRUE(host.transmissions().empty());
    // Nothing here reached the host: no repaint, no pin value and no capture call of any kind.
    EXPECT_EQ(host.setCaptureCalls() + host.releaseCaptureCalls() + host.getCaptureCalls(), 0);
}

TEST_P(Layout, HelpersReachTheGraphicsHost)
{
    GuiHost host;
    GuiPanel panel = create(u"Pins", host);
    Ref<Probe> p = probe(panel);
    const float area[4] = {1, 2, 3, 4};
    // The third and fourth floats of the area arrive as right and bottom; the null area that
    // follows is recorded as the whole panel.
    EXPECT_EQ(p->invalidate(area), 0);
    EXPECT_EQ(p->invalidate(nullptr), 0);
    ASSERT_EQ(host.invalidations().size(), 2u);
    ASSERT_TRUE(host.invalidations()[0]);
    EXPECT_EQ(host.invalidations()[0]->right, 3.0f);
    EXPECT_EQ(host.invalidations()[0]->bottom, 4.0f);
    EXPECT_FALSE(host.invalidations()[1]);

    EXPECT_EQ(p->getCapture(), 0);
    EXPECT_EQ(p->setCapture(), 0);
    EXPECT_TRUE(host.captured());
    EXPECT_EQ(p->getCapture(), 1);
    host.setCaptured(false); // the host took the capture away
    // getCapture asks the host each time instead of remembering the earlier setCapture, so it now
    // reads 0.
    EXPECT_EQ(p->getCapture(), 0);
    EXPECT_EQ(p->setCapture(), 0);
    EXPECT_EQ(p->releaseCapture(), 0);
    EXPECT_FALSE(host.captured());
    // Both setCapture calls reached the host, the second even though the host had just taken
    // capture away.
    EXPECT_EQ(host.setCaptureCalls(), 2);
    EXPECT_EQ(host.releaseCaptureCalls(), 1);
}

TEST_P(Layout, PanelWithoutAHostDoesNothingAndFailsQuietly)
{
    // The object is created without setHost, so it has no host links at all.
    Ref<hostabi::IMpUnknown> object = lib->createOrThrow(u"Pins", 2);
    Ref<hostabi::IMpUserInterface2> ui = object.query<hostabi::IMpUserInterface2>(hostabi::kIMpUserInterface2);
    Ref<hostabi::IMpGraphics> graphics = object.query<hostabi::IMpGraphics>(hostabi::kIMpGraphics);
    ASSERT_TRUE(ui && graphics);
    EXPECT_EQ(ui->initialize(), 0);
    Ref<Probe> p = probe(ui.get());
    // Pin assignments still succeed and simply go nowhere, while repaint and capture requests
    // report -1 and getCapture reads 0.
    EXPECT_EQ(p->assignFloat(guikit::kLevel, 1.0f), 0);
    EXPECT_EQ(p->assignText(guikit::kLabel, u"x", 1), 0);
    EXPECT_EQ(p->invalidate(nullptr), -1);
    EXPECT_EQ(p->setCapture(), -1);
    EXPECT_EQ(p->getCapture(), 0);
    EXPECT_EQ(p->releaseCapture(), -1);
    const hostabi::Rect r{0, 0, 5, 5};
    // arrange with a rectangle succeeds without a host; measure without an output and arrange
    // without a rectangle both return -1.
    EXPECT_EQ(graphics->arrange(&r), 0);
    EXPECT_EQ(graphics->measure({3, 3}, nullptr), -1);
    EXPECT_EQ(graphics->arrange(nullptr), -1);
}

} // namespace
