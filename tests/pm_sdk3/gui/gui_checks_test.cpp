// Checking builds stop on the GUI framework's programming errors with fixed texts.
// Optimised builds do not test them; their behaviour is covered beside the feature's tests.

#include <gmock/gmock.h>

#include "gui_kit.h"
#include "drawing/call_logging_context.h"

using namespace pmhost;
using namespace guitest;
using testing::HasSubstr;
namespace hostabi = pmhost::abi;

namespace {

#if !defined(NDEBUG)

// Each test runs once per framework revision: KitTest::SetUp loads the module named by the
// parameter into lib, and GUI_KIT_INSTANTIATE supplies "GuiKit" and "GuiKitEarlier".
class Checks : public KitTest {};
GUI_KIT_INSTANTIATE(Checks);

// The text must sit between the fixed prefix and the comma after it, so it has to be the whole
// asserted expression or message, not just its start.
auto stopsWith(const char* text)
{
    return HasSubstr(std::string("Assertion failed: ") + text + ",");
}

TEST_P(Checks, SecondPinUnderOneId)
{
    // Creating the DuplicatePin panel is enough to stop; nothing needs to be asked of the panel
    // afterwards.
    EXPECT_DEATH(
        {
            GuiHost host;
            create(u"DuplicatePin", host);
        },
        stopsWith("initialize GUI pin failed - same ID used twice."));
}

TEST_P(Checks, PinUsedWithoutRegistration)
{
    // The probe assigns to a pin that was never registered, and the stop text reminds the panel's
    // code to register every pin in its constructor.
    EXPECT_DEATH(
        {
            GuiHost host;
            GuiPanel panel = create(u"Pins", host);
            probe(panel)->assignUnregistered(1.0f);
        },
        stopsWith("Don't forget initializePin() on each pin in your constructor."));
}

TEST_P(Checks, DeliveriesThatDoNotMatchThePin)
{
    struct Case {
        const char* text;
        int32_t pin;
        int32_t voice;
        std::vector<uint8_t> bytes;
    };
    // Level given two bytes fails the datatype check, the flag given two bytes fails its size
    // check, and a nonzero voice on the plain level or label pins fails the polyphony check.
    const Case cases[] = {
        {"check pin datatype matches XML", guikit::kLevel, 0, {0, 0}},
        {"size == 1", guikit::kFlag, 0, {1, 0}},
        {"Not a polyphonic pin", guikit::kLevel, 1, wireFloat(1.0f)},
        {"Not a polyphonic pin", guikit::kLabel, 2, wireText(u"a")},
    };
    // One death test per case, so each delivery runs in a fresh child with its own host and panel,
    // and one stop cannot hide the next.
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                GuiHost host;
                GuiPanel panel = create(u"Pins", host);
                panel.setPin(c.pin, c.bytes, c.voice);
            },
            stopsWith(c.text));
    }
    // The stop names the pin, on a line of its own after the fixed text.
    EXPECT_DEATH(
        {
            GuiHost host;
            GuiPanel panel = create(u"Pins", host);
            panel.setPin(guikit::kLevel, {0, 0});
        },
        HasSubstr("\n  at pin index " + std::to_string(guikit::kLevel) + "\n"));
    // A callback without a voice argument is not for polyphonic pins either.
    EXPECT_DEATH(
        {
            GuiHost host;
            GuiPanel panel = create(u"Pins", host);
            panel.notifyPin(guikit::kLevel, 1);
        },
        stopsWith("Not a polyphonic pin"));
}

TEST_P(Checks, SecondSetHost)
{
    // create has already given the panel this host, so handing it over a second time stops.
    EXPECT_DEATH(
        {
            GuiHost host;
            GuiPanel panel = create(u"Pins", host);
            panel.ui()->setHost(host.object());
        },
        stopsWith("obj == 0"));
}

TEST_P(Checks, FillingAFullDrawingWrapper)
{
    // refillWrapper hands the panel's drawing wrapper a context while it still holds one.
    EXPECT_DEATH(
        {
            GuiHost host;
            GuiPanel panel = create(u"Pins", host);
            CallLoggingContext context;
            probe(panel)->refillWrapper(context.object());
        },
        stopsWith("!m_ptr"));
}

TEST_P(Checks, EarlierRevisionInitializesExactlyOnce)
{
    if (!earlier())
        GTEST_SKIP() << "the current revision does not check it";
    // initialize on a panel that create has already brought up stops here; the next block releases
    // an object that was never initialized, which trips the opposite check.
    EXPECT_DEATH(
        {
            GuiHost host;
            GuiPanel panel = create(u"Pins", host);
            panel.ui()->initialize();
        },
        stopsWith("!debugInitializeCheck_"));
    EXPECT_DEATH(
        {
            Ref<hostabi::IMpUnknown> object = lib->createOrThrow(u"Pins", 2);
            object.reset();
        },
        stopsWith("debugInitializeCheck_"));
    // A host without IMpHostGui (the first offer false) stops this revision with the bare
    // expression false.
    EXPECT_DEATH(
        {
            GuiHost host({false, true, true});
            create(u"Pins", host);
        },
        stopsWith("false"));
}

#endif

} // namespace
