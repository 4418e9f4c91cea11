// The window-based panel bases and their host: interface tables, each class's own reference
// count, the host negotiation against hosts lacking each service, sizing and layout, and the
// composited panel's other slots.

#include <gmock/gmock.h>

#include <climits>
#include <vector>

#include "win_kit.h"

using namespace pmhost;
using namespace wintest;

namespace {

// Each test gets a freshly loaded WinKit module, a host with every service, and a parent window
// from WindowKitTest.
class Negotiation : public WindowKitTest {};

TEST_F(Negotiation, EachBaseAnswersItsOwnInterfaceAndTheFirstGenerationTable)
{
    // Primary means the answer is the primary pointer itself. OtherPart means a non-null pointer
    // to a different part. No means a refusal.
    enum Answer { Primary, OtherPart, No };
    struct Case {
        const char16_t* panel;
        Answer winGdi;
        Answer composited;
    };
    const Case cases[] = {
        {u"Plain", No, No},
        {u"WinGdi", OtherPart, No},
        {u"PmWinGdi", OtherPart, No},
        {u"Composited", No, OtherPart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.panel));
        Panel p = create(c.panel);
        ASSERT_TRUE(p.ui);
        hostabi::IMpUserInterface* primary = p.ui.get();
        // The count before any query includes the references Panel holds through winGdi and
        // composited.
        const int32_t before = countOf(primary);

        const struct {
            const char* name;
            hostabi::Guid iid;
            Answer answer;
        } table[] = {
            {"IMpUserInterface", hostabi::kIMpUserInterface, Primary},
            {"IMpUnknown", hostabi::kIMpUnknown, Primary},
            {"IMpLegacyInitialization", hostabi::kIMpLegacyInitialization, OtherPart},
            {"IMpGraphicsWinGdi", hostabi::kIMpGraphicsWinGdi, c.winGdi},
            {"IPmGraphicsComposited", hostabi::kIPmGraphicsComposited, c.composited},
            {"IMpUserInterface2", hostabi::kIMpUserInterface2, No},
            {"IMpGraphics", hostabi::kIMpGraphics, No},
            {"IMpHostWinGdi", hostabi::kIMpHostWinGdi, No},
        };
        // Asked through the primary part and through the added part, when there is one: every
        // part answers from the same table and counts on the same count.
        std::vector<hostabi::IMpUnknown*> askers{primary};
        if (p.winGdi)
            askers.push_back(p.winGdi.get());
        if (p.composited)
            askers.push_back(p.composited.get());
        const int32_t held = before; // the added parts' references are included
        for (hostabi::IMpUnknown* asker : askers) {
            for (const auto& row : table) {
                // out starts non-null so the test can see that a refusal writes null into it.
                void* out = reinterpret_cast<void*>(1);
                const int32_t r = asker->queryInterface(row.iid, &out);
                if (row.answer == No) {
                    EXPECT_EQ(r, -2) << row.name;
                    EXPECT_EQ(out, nullptr) << row.name;
                    continue;
                }
                ASSERT_EQ(r, 0) << row.name;
                ASSERT_NE(out, nullptr) << row.name;
                // Each successful answer adds exactly one to the count seen through primary,
                // whichever part answered, which shows that all parts share one count.
                EXPECT_EQ(countOf(primary), held + 1) << row.name;
                if (row.answer == Primary)
                    EXPECT_EQ(out, static_cast<void*>(primary)) << row.name;
                else
                    EXPECT_NE(out, static_cast<void*>(primary)) << row.name;
                // The reference is released at once, so every row starts again from held.
                static_cast<hostabi::IMpUnknown*>(out)->release();
            }
        }
        EXPECT_EQ(countOf(primary), held);
    }
}

// Each panel is given its own host, so host references can be counted from zero.
TEST_F(Negotiation, TheLastReleaseThroughAnyPartDestroysThePanel)
{
    for (const char16_t* name : {u"Plain", u"WinGdi", u"PmWinGdi", u"Composited"}) {
        SCOPED_TRACE(narrow(name));
        GuiHost own;
        WindowsGuiServices ownServices(own);
        CreateResult r = lib->createAndAttach(name, 2, own.object());
        ASSERT_EQ(r.code, 0);
        auto* ui = static_cast<hostabi::IMpUserInterface*>(r.object.detach());
        // The plain links (IMpHostGuiLegacy and the window services) and the two owned ones.
        const int32_t hostReferences = own.references();

        void* out = nullptr;
        // Plain has no window or composited part, so the part asked for is
        // IMpLegacyInitialization.
        const hostabi::Guid added = std::u16string(name) == u"Composited" ? hostabi::kIPmGraphicsComposited
                                    : std::u16string(name) == u"Plain"    ? hostabi::kIMpLegacyInitialization
                                                                           : hostabi::kIMpGraphicsWinGdi;
        ASSERT_EQ(ui->queryInterface(added, &out), 0);
        auto* part = static_cast<hostabi::IMpUnknown*>(out);
        // The count is traced through the calls. detach leaves the one creation reference, and the
        // query adds one, making 2. part->addRef gives 3 and ui->addRef gives 4. The three
        // releases bring the count to 3, 2 and then 1. The last release, through part, gives 0 and
        // destroys the panel.
        EXPECT_EQ(part->addRef(), 3);
        EXPECT_EQ(ui->addRef(), 4);
        EXPECT_EQ(part->release(), 3);
        EXPECT_EQ(ui->release(), 2);
        EXPECT_EQ(ui->release(), 1);
        EXPECT_EQ(own.references(), hostReferences);
        // The panel goes with its last reference and gives back the two references it owned.
        EXPECT_EQ(part->release(), 0);
        EXPECT_EQ(own.references(), hostReferences - 2);
    }
}

// Each case names the services the host lacks and gives the expected outcome.
TEST_F(Negotiation, HostsLackingEachService)
{
    struct Case {
        const char* name;
        const char16_t* panel;
        GuiHostOffers gui;
        WindowsGuiOffers windows;
        int32_t code;          // of createAndAttach: -1 when setHost refuses the host
        int32_t links;         // the panel's links to the window services
        int32_t plainLinks;    // host references never given back
    };
    const GuiHostOffers allGui{};
    const GuiHostOffers noLegacy{true, false, true};
    const GuiHostOffers noGui{false, true, true};
    const WindowsGuiOffers allWindows{};
    const WindowsGuiOffers noWinGdi{false, true, true};
    const WindowsGuiOffers noWindowsGfx{true, false, true};
    const WindowsGuiOffers noComposited{true, true, false};
    const WindowsGuiOffers none{false, false, false};
    // These values are the hostLinks bits a served panel should report. PmWinGdi's two links make
    // 3.
    const int32_t winGdi = winkit::kWinGdiLink;
    const int32_t both = winkit::kWinGdiLink | winkit::kWindowsGfxLink;
    const int32_t composited = winkit::kCompositedLink;
    const Case cases[] = {
        {"MpGuiBase, every service", u"Plain", allGui, allWindows, 0, 0, 1},
        {"MpGuiBase, no window services", u"Plain", allGui, none, 0, 0, 1},
        {"MpGuiBase, no IMpHostGuiLegacy", u"Plain", noLegacy, allWindows, -1, 0, 0},
        {"MpGuiBase, no IMpHostGui", u"Plain", noGui, none, 0, 0, 1},
        {"MpGuiWindowsGfxBase, every service", u"WinGdi", allGui, allWindows, 0, winGdi, 2},
        {"MpGuiWindowsGfxBase, no IMpHostWinGdi", u"WinGdi", allGui, noWinGdi, -1, 0, 1},
        {"MpGuiWindowsGfxBase, no IMpHostGuiLegacy", u"WinGdi", noLegacy, allWindows, -1, 0, 0},
        {"MpGuiWindowsGfxBase, no IPmHostWindowsGfx", u"WinGdi", allGui, noWindowsGfx, 0, winGdi, 2},
        {"MpGuiWindowsGfxBase, no IMpHostGui", u"WinGdi", noGui, allWindows, 0, winGdi, 2},
        {"PmGuiWindowsGfxBase, every service", u"PmWinGdi", allGui, allWindows, 0, both, 3},
        {"PmGuiWindowsGfxBase, no IPmHostWindowsGfx", u"PmWinGdi", allGui, noWindowsGfx, -1, 0, 2},
        {"PmGuiWindowsGfxBase, no IMpHostWinGdi", u"PmWinGdi", allGui, noWinGdi, -1, 0, 1},
        {"PmGuiWindowsGfxBase, no IPmHostComposited", u"PmWinGdi", allGui, noComposited, 0, both, 3},
        {"PmGuiCompositedGfxBase, every service", u"Composited", allGui, allWindows, 0, composited, 2},
        {"PmGuiCompositedGfxBase, no IPmHostComposited", u"Composited", allGui, noComposited, -1, 0, 1},
        {"PmGuiCompositedGfxBase, no IMpHostGuiLegacy", u"Composited", noLegacy, allWindows, -1, 0, 0},
        {"PmGuiCompositedGfxBase, no IMpHostWinGdi", u"Composited", allGui, noWinGdi, 0, composited, 2},
    };
    // An example case is PmWinGdi without IPmHostWindowsGfx. createAndAttach gives -1 and no
    // object, and the host is left holding 2 references.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiHost own(c.gui);
        WindowsGuiServices ownServices(own, c.windows);
        {
            // The inner scope destroys the Panel before own.references() is read, so only the
            // references that are never given back remain.
            CreateResult r = lib->createAndAttach(c.panel, 2, own.object());
            ASSERT_EQ(r.code, c.code);
            // An object comes back exactly when the code is 0.
            EXPECT_EQ(static_cast<bool>(r.object), c.code == 0);
            if (r.object) {
                Panel p = panelFrom(std::move(r.object));
                ASSERT_TRUE(p.probe);
                EXPECT_EQ(p.probe->hostLinks(), c.links);
            }
        }
        // A refused host gets back what the panel owned, as does a served one when the panel
        // goes; the plain links are never given back.
        EXPECT_EQ(own.references(), c.plainLinks);

        // The same host handed over on the panel's own part: the same result, never an
        // exception unwinding into the host.
        GuiHost direct(c.gui);
        WindowsGuiServices directServices(direct, c.windows);
        // Created with no host, so the same host can then be handed over through the panel's own
        // IMpLegacyInitialization.
        Ref<hostabi::IMpUnknown> object = lib->createOrThrow(c.panel, 2);
        Ref<hostabi::IMpLegacyInitialization> init =
            object.query<hostabi::IMpLegacyInitialization>(hostabi::kIMpLegacyInitialization);
        ASSERT_TRUE(init);
        // result starts at 1, which is neither 0 nor -1, so a setHost that never returned would
        // show.
        int32_t result = 1;
        EXPECT_NO_THROW(result = init->setHost(direct.object()));
        EXPECT_EQ(result, c.code);
    }
}

TEST_F(Negotiation, HostServicesAreAskedForInChainOrder)
{
    struct Case {
        const char16_t* panel;
        std::vector<hostabi::Guid> queries;
    };
    const std::vector<hostabi::Guid> firstGeneration = {hostabi::kIMpHostGuiLegacy, hostabi::kIMpHostGuiLegacy,
                                                        hostabi::kIMpHostGui};
    // This helper appends one base's own queries after the three first-generation ones.
    auto with = [&](std::initializer_list<hostabi::Guid> more) {
        std::vector<hostabi::Guid> all = firstGeneration;
        all.insert(all.end(), more);
        return all;
    };
    const Case cases[] = {
        {u"Plain", firstGeneration},
        {u"WinGdi", with({hostabi::kIMpHostWinGdi})},
        {u"PmWinGdi", with({hostabi::kIMpHostWinGdi, hostabi::kIPmHostWindowsGfx})},
        {u"Composited", with({hostabi::kIPmHostComposited})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.panel));
        // The host handed over through the panel's own IMpLegacyInitialization, after creation.
        GuiHost own;
        WindowsGuiServices ownServices(own);
        // The host is handed over after creation, so own.queries() records only setHost's
        // questions.
        Ref<hostabi::IMpUnknown> object = lib->createOrThrow(c.panel, 2);
        Ref<hostabi::IMpLegacyInitialization> init =
            object.query<hostabi::IMpLegacyInitialization>(hostabi::kIMpLegacyInitialization);
        ASSERT_TRUE(init);
        EXPECT_EQ(init->setHost(own.object()), 0); // the result of the last query
        // The sizes are checked first, so the indexing below stays in range.
        ASSERT_EQ(own.queries().size(), c.queries.size());
        for (size_t i = 0; i < c.queries.size(); ++i)
            EXPECT_TRUE(own.queries()[i] == c.queries[i]) << "query " << i << ": " << hostabi::toString(own.queries()[i]);
    }
}

// The cases show each side clamped into 15 to 100 on its own. For example, 10 by 500 gives 15 by
// 100, and INT_MAX by INT_MIN gives 100 by 15. Both interfaces must agree.
TEST_F(Negotiation, MeasureClampsEachSideAndArrangeKeepsTheRectangle)
{
    struct Case {
        hostabi::IntSize available;
        hostabi::IntSize desired;
    };
    const Case cases[] = {
        {{10, 500}, {15, 100}}, {{50, 50}, {50, 50}},   {{15, 100}, {15, 100}},
        {{14, 101}, {15, 100}}, {{-5, 0}, {15, 15}},    {{INT_MAX, INT_MIN}, {100, 15}},
    };
    Panel window = create(u"WinGdi");
    Panel composited = create(u"Composited");
    ASSERT_TRUE(window.winGdi);
    ASSERT_TRUE(composited.composited);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.available.width << " x " << c.available.height);
        // desired is reset to -1 before each measure so that a write is visible.
        hostabi::IntSize desired{-1, -1};
        EXPECT_EQ(window.winGdi->measure(c.available, &desired), 0);
        EXPECT_EQ(desired.width, c.desired.width);
        EXPECT_EQ(desired.height, c.desired.height);
        desired = {-1, -1};
        EXPECT_EQ(composited.composited->measure(c.available, &desired), 0);
        EXPECT_EQ(desired.width, c.desired.width);
        EXPECT_EQ(desired.height, c.desired.height);
    }
    // A null output is refused with -1.
    EXPECT_EQ(window.winGdi->measure({1, 1}, nullptr), -1);
    EXPECT_EQ(composited.composited->measure({1, 1}, nullptr), -1);

    // Before arrange the rectangle is all 0; arrange keeps it as given, in its field order.
    for (Panel* p : {&window, &composited}) {
        // kept starts at 9s so that the zeros read back must have been written.
        int32_t kept[4] = {9, 9, 9, 9};
        ASSERT_EQ(p->probe->layoutRect(kept), 0);
        EXPECT_THAT(kept, testing::ElementsAre(0, 0, 0, 0));
        const hostabi::IntRect rect{5, 45, 10, 110};
        // The window panel is arranged through IMpGraphicsWinGdi and the composited panel through
        // IPmGraphicsComposited.
        EXPECT_EQ(p->winGdi ? p->winGdi->arrange(&rect) : p->composited->arrange(&rect), 0);
        ASSERT_EQ(p->probe->layoutRect(kept), 0);
        EXPECT_THAT(kept, testing::ElementsAre(5, 45, 10, 110));
        // A null rectangle is refused with -1 and leaves the arranged rectangle as it was.
        EXPECT_EQ(p->winGdi ? p->winGdi->arrange(nullptr) : p->composited->arrange(nullptr), -1);
        ASSERT_EQ(p->probe->layoutRect(kept), 0);
        EXPECT_THAT(kept, testing::ElementsAre(5, 45, 10, 110));
    }
}

TEST_F(Negotiation, CompositedPanelAnswersItsOtherSlotsAndReachesTheHost)
{
    Panel p = create(u"Composited");
    ASSERT_TRUE(p.composited);
    hostabi::IPmGraphicsComposited* c = p.composited.get();
    // paint and the pointer slots return 0, and the empty call list shows that none of them
    // reaches the host's composited service.
    EXPECT_EQ(c->paint(0x1122334455667788LL), 0);
    EXPECT_EQ(c->pointerEntered(), 0);
    EXPECT_EQ(c->pointerLeft(), 0);
    EXPECT_EQ(c->pointerDown(1, {2, 3}), 0);
    EXPECT_EQ(c->pointerMoved(-1, {INT_MIN, INT_MAX}), 0);
    EXPECT_EQ(c->pointerUp(0, {0, 0}), 0);
    EXPECT_TRUE(services.compositedCalls().empty());

    // The base's forwarders reach operations 3 to 6 of the host's service and pass its answers.
    int marker = 0;
    // The host's service answers 7 to operations 3, 5 and 6, and 1 to operation 4, whose result
    // comes back through the probe as 0 or 1.
    services.setCompositedAnswers(7, 1);
    EXPECT_EQ(p.probe->compositedOperation(3, nullptr), 7);
    EXPECT_EQ(p.probe->compositedOperation(4, nullptr), 1);
    EXPECT_EQ(p.probe->compositedOperation(5, nullptr), 7);
    EXPECT_EQ(p.probe->compositedOperation(6, &marker), 7);
    services.setCompositedAnswers(0, 0);
    EXPECT_EQ(p.probe->compositedOperation(4, nullptr), 0);
    ASSERT_EQ(services.compositedCalls().size(), 5u);
    // Five calls reach the host in order: the four operations, then operation 4 again after the
    // answers change.
    const int slots[] = {3, 4, 5, 6, 4};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(services.compositedCalls()[i].slot, slots[i]);
    // Entry 3 is operation 6, and it receives the caller's pointer unchanged.
    EXPECT_EQ(services.compositedCalls()[3].argument, &marker);

    // A panel without a window base has no window helpers.
    EXPECT_EQ(p.probe->invalidate(nullptr, 1), -2);
    EXPECT_EQ(p.probe->getCapture(), -2);
    EXPECT_EQ(p.probe->window(), nullptr);
}

TEST_F(Negotiation, ModuleInstanceIsTheModulesOwnHandle)
{
    Panel p = create(u"WinGdi");
    // moduleInstance must equal the handle the host library loaded, not some other module's.
    EXPECT_EQ(p.probe->moduleHandle(), lib->nativeHandle());
}

} // namespace
