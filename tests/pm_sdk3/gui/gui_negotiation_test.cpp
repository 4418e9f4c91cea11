// Panels and their host: the interface tables of both framework revisions, reference counting,
// the host negotiation with hosts that lack services, and the extension slots' answers.

#include <gmock/gmock.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "gui_kit.h"

using namespace pmhost;
using namespace guitest;
namespace hostabi = pmhost::abi;

namespace {

class Negotiation : public KitTest {};
GUI_KIT_INSTANTIATE(Negotiation);

// The count after one more addRef, given back at once.
int32_t countOf(hostabi::IMpUnknown* part)
{
    const int32_t n = part->addRef();
    part->release();
    return n - 1;
}

TEST_P(Negotiation, QueryTableOfEachRevision)
{
    GuiHost host;
    GuiPanel panel = create(u"Pins", host);
    hostabi::IMpUserInterface2* primary = panel.ui();
    const int32_t before = countOf(primary);

    struct Case {
        const char* name;
        hostabi::Guid iid;
        bool primaryPart; // answered with the panel itself, else with its graphics part
        bool earlierAnswers;
    };
    const Case answered[] = {
        {"IMpUserInterface2B", hostabi::kIMpUserInterface2B, true, true},
        {"IMpUserInterface2", hostabi::kIMpUserInterface2, true, true},
        {"IMpUnknown", hostabi::kIMpUnknown, true, true},
        {"IMpGraphics", hostabi::kIMpGraphics, false, true},
        {"IMpGraphics2", hostabi::kIMpGraphics2, false, true},
        {"IMpGraphics3", hostabi::kIMpGraphics3, false, false},
        {"IMpGraphics4", hostabi::kIMpGraphics4, false, false},
    };
    void* graphicsPart = nullptr;
    for (const Case& c : answered) {
        // Asked through the graphics part as well: every part answers from one table.
        for (hostabi::IMpUnknown* through : {static_cast<hostabi::IMpUnknown*>(primary),
                                             static_cast<hostabi::IMpUnknown*>(panel.graphics())}) {
            void* out = reinterpret_cast<void*>(1);
            const int32_t r = through->queryInterface(c.iid, &out);
            if (earlier() && !c.earlierAnswers) {
                EXPECT_EQ(r, -2) << c.name;
                EXPECT_EQ(out, nullptr) << c.name;
                continue;
            }
            ASSERT_EQ(r, 0) << c.name;
            EXPECT_EQ(countOf(primary), before + 1) << c.name;
            if (c.primaryPart) {
                EXPECT_EQ(out, primary) << c.name;
            } else {
                EXPECT_NE(out, primary) << c.name;
                if (!graphicsPart)
                    graphicsPart = out;
                EXPECT_EQ(out, graphicsPart) << c.name << ": one graphics part for the whole chain";
            }
            static_cast<hostabi::IMpUnknown*>(out)->release();
        }
    }

    hostabi::Guid oneByteOff = hostabi::kIMpGraphics;
    oneByteOff.bytes[15] ^= 0x01;
    for (const hostabi::Guid& iid : {hostabi::kIMpUserInterface, hostabi::kIMpLegacyInitialization,
                                     hostabi::kIMpHostGui, oneByteOff}) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(primary->queryInterface(iid, &out), -2);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(countOf(primary), before);
}

TEST_P(Negotiation, ReleaseCountsDownAndTheLastDestroysThePanel)
{
    GuiHost host;
    {
        Ref<hostabi::IMpUnknown> object = lib->createOrThrow(u"Pins", 2);
        auto* ui = static_cast<hostabi::IMpUserInterface2*>(object.detach());
        EXPECT_EQ(ui->addRef(), 2);
        EXPECT_EQ(ui->addRef(), 3);
        EXPECT_EQ(ui->release(), 2);
        EXPECT_EQ(ui->setHost(host.object()), 0);
        EXPECT_EQ(ui->initialize(), 0);
        EXPECT_EQ(host.references(), earlier() ? 2 : 4);
        EXPECT_EQ(ui->release(), 1);
        EXPECT_EQ(ui->release(), 0);
    }
    // The panel gave back every reference it owned; the plain link is never released.
    EXPECT_EQ(host.references(), 1);

    // The graphics link first, then the GUI links.
    std::vector<hostabi::Guid> expected = {hostabi::kIMpHostGraphics, hostabi::kIMpHostGui};
    if (!earlier()) {
        expected.push_back(hostabi::kIMpHostGuiLegacy);
        expected.push_back(hostabi::kIMpHostGui);
    }
    ASSERT_EQ(host.queries().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(host.queries()[i] == expected[i]) << "query " << i << ": " << hostabi::toString(host.queries()[i]);
}

TEST_P(Negotiation, HostsLackingServices)
{
    struct Case {
        const char* name;
        GuiHostOffers offers;
        int32_t setHostResult;
        bool transmits;
        bool repaints;
    };
    const Case cases[] = {
        {"everything", {true, true, true}, 0, true, true},
        {"no IMpHostGuiLegacy", {true, false, true}, 0, true, true},
        {"no IMpHostGraphics", {true, true, false}, 0, true, false},
        {"no IMpHostGui", {false, true, true}, -2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier revision stops a checking build on a host without IMpHostGui.
        if (earlier() && checkingBuild && !c.offers.gui)
            continue;
        GuiHost host(c.offers);
        {
            GuiPanel panel = create(u"Pins", host);
            EXPECT_EQ(panel.setHostResult(), c.setHostResult);
            Ref<Probe> p = probe(panel);
            ASSERT_TRUE(p);

            // Without a host link, pin values go nowhere and nothing fails.
            EXPECT_EQ(p->assignFloat(guikit::kLevel, 2.0f), 0);
            EXPECT_EQ(host.transmissions().size(), c.transmits ? 1u : 0u);

            // Without a graphics link, repaints and capture are not available.
            EXPECT_EQ(panel.arrange({0, 0, 10, 10}), 0);
            EXPECT_EQ(p->invalidate(nullptr), c.repaints ? 0 : -1);
            EXPECT_EQ(p->setCapture(), c.repaints ? 0 : -1);
            EXPECT_EQ(p->getCapture(), c.repaints ? 1 : 0);
            EXPECT_EQ(p->releaseCapture(), c.repaints ? 0 : -1);
            EXPECT_EQ(host.invalidations().size(), c.repaints ? 2u : 0u);
        }
        EXPECT_EQ(host.references(), c.transmits ? 1 : 0);
    }
}

TEST_P(Negotiation, FirstGenerationPanelTakesItsHostFromTheFactory)
{
    GuiHost host;
    {
        CreateResult r = lib->createAndAttach(u"FirstGen", 2, host.object());
        ASSERT_EQ(r.code, 0);
        auto* ui = static_cast<hostabi::IMpUserInterface*>(r.object.get());
        // The plain legacy link, then (current revision) the two owned links.
        EXPECT_EQ(host.references(), earlier() ? 1 : 3);

        void* out = nullptr;
        for (const hostabi::Guid& iid : {hostabi::kIMpUserInterface, hostabi::kIMpUnknown}) {
            ASSERT_EQ(ui->queryInterface(iid, &out), 0);
            EXPECT_EQ(out, ui);
            ui->release();
        }
        ASSERT_EQ(ui->queryInterface(hostabi::kIMpLegacyInitialization, &out), 0);
        EXPECT_NE(out, static_cast<void*>(ui));
        static_cast<hostabi::IMpUnknown*>(out)->release();
        for (const hostabi::Guid& iid : {hostabi::kIMpUserInterface2, hostabi::kIMpUserInterface2B, hostabi::kIMpGraphics}) {
            EXPECT_EQ(ui->queryInterface(iid, &out), -2);
            EXPECT_EQ(out, nullptr);
        }

        EXPECT_EQ(ui->initialize(), 0);
        EXPECT_EQ(ui->extension6(1, 2, nullptr), 0);
        EXPECT_EQ(ui->extension7(), 0);
        EXPECT_EQ(ui->extension8(-1), 0);

        // Values leave through the legacy service.
        Ref<Probe> p = probe(ui);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->assignBool(guikit::kFirstFlag, true), 0);
        ASSERT_EQ(host.transmissions().size(), 1u);
        EXPECT_EQ(host.transmissions()[0].channel, PinChannel::Legacy);
        EXPECT_EQ(host.transmissions()[0].asBool(), true);
        EXPECT_EQ(p->invalidate(nullptr), -2);
    }
    EXPECT_EQ(host.references(), 1);
}

TEST_P(Negotiation, FirstGenerationPanelRefusesAHostWithoutTheLegacyService)
{
    // Both hosts first: the panel created last holds its host until the end of the test.
    GuiHost withoutLegacy({true, false, true});
    GuiHost legacyOnly({false, true, false});
    CreateResult r = lib->createAndAttach(u"FirstGen", 2, withoutLegacy.object());
    EXPECT_EQ(r.code, -1);
    EXPECT_FALSE(r.object);
    EXPECT_EQ(withoutLegacy.references(), 0);

    // A host with the legacy service but without IMpHostGui will do.
    r = lib->createAndAttach(u"FirstGen", 2, legacyOnly.object());
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.object);
}

// A host may hand itself over through the panel's own IMpLegacyInitialization part: a refusal
// is the result -1 there too, never an exception unwinding into the host, and the panel
// stays usable for a host that offers the service.
TEST_P(Negotiation, FirstGenerationPanelRefusesAHostDirectlyWithAResultCode)
{
    GuiHost withoutLegacy({true, false, true});
    GuiHost legacyOnly({false, true, false});
    Ref<hostabi::IMpUnknown> object = lib->createOrThrow(u"FirstGen", 2);
    Ref<hostabi::IMpLegacyInitialization> init =
        object.query<hostabi::IMpLegacyInitialization>(hostabi::kIMpLegacyInitialization);
    ASSERT_TRUE(init);
    int32_t refusedNull = 0, refused = 0, served = -1;
    EXPECT_NO_THROW(refusedNull = init->setHost(nullptr));
    EXPECT_NO_THROW(refused = init->setHost(withoutLegacy.object()));
    EXPECT_EQ(refusedNull, -1);
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(withoutLegacy.references(), 0);
    EXPECT_NO_THROW(served = init->setHost(legacyOnly.object()));
    EXPECT_EQ(served, 0);
    EXPECT_GE(legacyOnly.references(), 1);
}

TEST_P(Negotiation, ExtensionSlotsAnswerTheirDefaults)
{
    GuiHost host;
    GuiPanel panel = create(u"Pins", host);
    hostabi::IMpUserInterface2* ui = panel.ui();
    EXPECT_EQ(ui->extension6(7, 8, "x"), -1);
    EXPECT_EQ(ui->extension7(1.0f, 2.0f, host.object()), -1);
    EXPECT_EQ(ui->extension8(0), -1);
    EXPECT_EQ(ui->extension9(-1.0f, 0.5f, nullptr), -1);
    EXPECT_EQ(panel.graphics2()->extension10({3, 4}, nullptr), -1);
    EXPECT_EQ(panel.graphicsLevel(), earlier() ? 2 : 4);
    if (!earlier()) {
        EXPECT_EQ(panel.graphics3()->extension12(), -1);
        EXPECT_EQ(panel.hover(true), 0);
        EXPECT_EQ(panel.hover(false), 0);
    }
    EXPECT_EQ(host.unusedSlotCalls(), 0);
}

TEST_P(Negotiation, ModuleInstanceIsTheModulesOwnHandle)
{
    GuiHost host;
    GuiPanel panel = create(u"Pins", host);
    // Any address inside the module image: the factory's table of operations.
    const void* inside = *reinterpret_cast<void* const*>(lib->factory());
#if defined(_WIN32)
    HMODULE expected = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   static_cast<LPCSTR>(inside), &expected));
    EXPECT_EQ(probe(panel)->moduleHandle(), static_cast<void*>(expected));
#else
    Dl_info info{};
    ASSERT_NE(dladdr(inside, &info), 0);
    EXPECT_EQ(probe(panel)->moduleHandle(), info.dli_fbase);
#endif
}

} // namespace
