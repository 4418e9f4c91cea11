// The audio plug-in base through the host's interfaces: interface parts and counting, setHost
// in its forms, buffers and pin registration, the acceptMessage pair, the name services, the
// host's reference accounting and the allocation counter.

#include <gmock/gmock.h>

#include "core/allocation_counter.h"
#include "audio_fixture.h"

using namespace audiotest;
using namespace pmhost;
namespace hostabi = pmhost::abi;
namespace zoo = audiokit::zoo;
using pmhost::RawEvent;

namespace {

// Runs the plug-in tests on the AudioKit fixture unchanged, under their own suite name.
class PluginTest : public AudioKitTest {};

TEST_F(PluginTest, InterfacePartsShareOneCount)
{
    Ref<hostabi::IMpUnknown> object = kit->createOrThrow(u"Pin Zoo", 0);
    Ref<hostabi::IMpPlugin2> plugin2 = object.query<hostabi::IMpPlugin2>(hostabi::kIMpPlugin2);
    ASSERT_TRUE(plugin2);
    // The object the creator returns is already the IMpPlugin2 part, so querying it for IMpPlugin2
    // yields the same address.
    EXPECT_EQ(static_cast<void*>(plugin2.get()), static_cast<void*>(object.get())); // the creator's part

    Ref<hostabi::IMpUnknown> unknown = plugin2.query<hostabi::IMpUnknown>(hostabi::kIMpUnknown);
    Ref<hostabi::IMpPlugin> primary = plugin2.query<hostabi::IMpPlugin>(hostabi::kIMpPlugin);
    Ref<hostabi::IMpLegacyInitialization> legacy =
        plugin2.query<hostabi::IMpLegacyInitialization>(hostabi::kIMpLegacyInitialization);
    ASSERT_TRUE(unknown && primary && legacy);
    EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(primary.get()));
    // IMpUnknown and IMpPlugin resolve to one part, distinct from IMpPlugin2, so the processor
    // exposes more than one interface part.
    EXPECT_NE(static_cast<void*>(unknown.get()), static_cast<void*>(plugin2.get()));
    // IMpUnknown asked through another part is the same primary part.
    EXPECT_EQ(static_cast<void*>(legacy.query<hostabi::IMpUnknown>(hostabi::kIMpUnknown).get()),
              static_cast<void*>(primary.get()));

    // object, plugin2, unknown, primary, legacy: five references, counted through any part.
    EXPECT_EQ(legacy->addRef(), 6);
    // With five references held, addRef through legacy gives 6 and release through primary brings
    // it back to 5, which shows one counter behind every part.
    EXPECT_EQ(primary->release(), 5);

    void* out = reinterpret_cast<void*>(1);
    hostabi::Guid wrong = hostabi::kIMpPlugin;
    // Flipping one bit of the last GUID byte gives an id no part answers. out starts at 1 so that
    // queryInterface clearing it to null is visible along with the -2.
    wrong.bytes[15] ^= 1;
    EXPECT_EQ(plugin2->queryInterface(wrong, &out), -2);
    EXPECT_EQ(out, nullptr);
}

TEST_F(PluginTest, SetHostTakesBothServicesAndReturnsTheAudioQuery)
{
    struct Case {
        const char* name;
        AudioHost::Services services;
        int32_t result;
        int32_t hasHost;
        int32_t hasExtra;
    };
    // Each case names the service left out. The expected outstanding references are hasHost +
    // hasExtra, one per host interface the processor keeps.
    const Case cases[] = {
        {"full host", {true, true, true}, 0, 1, 1},
        {"no extra interface", {true, false, true}, 0, 1, 0},
        {"no audio services", {false, true, true}, -2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioHost host(c.services);
        Ref<hostabi::IMpPlugin2> plugin = kit->createOrThrow(u"Pin Zoo", 0).query<hostabi::IMpPlugin2>(hostabi::kIMpPlugin2);
        EXPECT_EQ(plugin->setHost(host.object()), c.result);
        auto* probe = probeOf(plugin.get());
        EXPECT_EQ(probe->query(audiokit::kHasHost, 0), c.hasHost);
        EXPECT_EQ(probe->query(audiokit::kHasHostExtra, 0), c.hasExtra);
        EXPECT_EQ(host.outstandingReferences(), c.hasHost + c.hasExtra);
        // A second setHost replaces the references instead of leaking the first ones.
        plugin->setHost(host.object());
        EXPECT_EQ(host.outstandingReferences(), c.hasHost + c.hasExtra);
        EXPECT_EQ(plugin->setHost(nullptr), -2);
        plugin.reset();
        // Dropping the plug-in must bring the host back to zero outstanding references without
        // releasing any reference twice.
        EXPECT_EQ(host.outstandingReferences(), 0);
        EXPECT_EQ(host.overReleases(), 0);
    }
}

TEST_F(PluginTest, TheFactoryHandsTheHostOverThroughLegacyInitialization)
{
    RunnerOptions options;
    // The factory hands the host over through IMpLegacyInitialization instead of an explicit
    // setHost, and both host references are still expected afterwards.
    options.attachThroughFactory = true;
    auto runner = run(u"Pin Zoo", zooPins(), options);
    auto* probe = probeOf(runner->plugin());
    EXPECT_EQ(probe->query(audiokit::kHasHost, 0), 1);
    EXPECT_EQ(probe->query(audiokit::kHasHostExtra, 0), 1);
    runner->runBlock(8);
    EXPECT_FALSE(runner->sent().pinValues().empty());
    finish(*runner);
}

TEST_F(PluginTest, PinsAreNumberedInRegistrationOrder)
{
    auto runner = run(u"Pin Zoo", zooPins());
    // A zero-frame block delivers the start events; the log is cleared afterwards so the trace
    // below holds only the raw event.
    runner->runBlock(0);
    probeOf(runner->plugin())->clearLog();
    auto* probe = probeOf(runner->plugin());
    for (int32_t member = 0; member < zoo::count; ++member)
        EXPECT_EQ(probe->query(audiokit::kPinIndex, member), member);
    // The tenth member asked for index 0, which was taken: it keeps the index it was given but
    // is not registered. It does not log, so a trace of one B0, D0 and E0 shows that the event
    // for pin 0 reached the first pin.
    EXPECT_EQ(probe->query(audiokit::kPinIndex, zoo::count), 0);
    // runRawBlock delivers exactly this event, a one-byte value for pin 0 at offset 0, in a
    // zero-frame block.
    runner->runRawBlock(0, {RawEvent{0, 100, zoo::boolIn, {1}}});
    EXPECT_EQ(trace(probe), "B0@0 D0@0 P E0@0 R0@0");

    // Handlers: control inputs have no default, MIDI inputs forward to onMidi, a pin's own
    // handler stays, outputs have none.
    EXPECT_EQ(probe->query(audiokit::kHandlerKind, zoo::boolIn), 0);
    EXPECT_EQ(probe->query(audiokit::kHandlerKind, zoo::midiIn), 1);
    EXPECT_EQ(probe->query(audiokit::kHandlerKind, zoo::midiHandled), 2);
    EXPECT_EQ(probe->query(audiokit::kHandlerKind, zoo::midiOut), 0);
    EXPECT_EQ(probe->query(audiokit::kHandlerKind, zoo::boolOut), 0);

    // attachBuffer: any registered pin takes it (only audio pins keep it); no pin: -1.
    float scratch[4] = {};
    EXPECT_EQ(runner->plugin()->attachBuffer(zoo::midiIn, scratch), 0);
    // zoo::count is one past the last registered index, so neither it nor -1 finds a pin.
    EXPECT_EQ(runner->plugin()->attachBuffer(zoo::count, scratch), -1);
    EXPECT_EQ(runner->plugin()->attachBuffer(-1, scratch), -1);
    finish(*runner);
}

TEST_F(PluginTest, AcceptMessageReachesTheOverrideThroughEitherEntry)
{
    struct Case {
        std::u16string id;
        int32_t answer; // messageId 4: 4 * 10 + entry, or 0 without an override
        std::string trace;
    };
    // Pin Zoo overrides neither entry, so both calls answer 0, leave the data untouched and log
    // nothing.
    for (const Case& c : {Case{u"Messages Primary", 41, "A1:4 A1:4"},
                          Case{u"Messages Second", 42, "A2:4 A2:4"}, Case{u"Pin Zoo", 0, ""}}) {
        SCOPED_TRACE(pmhost::narrow(c.id));
        // Only Pin Zoo needs its pin list; the message processors declare no pins.
        auto runner = run(c.id, c.id == u"Pin Zoo" ? zooPins() : std::vector<RunnerPin>{});
        Ref<hostabi::IMpPlugin> primary = queryAs<hostabi::IMpPlugin>(runner->plugin(), hostabi::kIMpPlugin);
        auto* probe = probeOf(runner->plugin());

        uint8_t data[4] = {};
        // The IMpPlugin and IMpPlugin2 calls reach the same override, so the trace holds two
        // identical entries, such as A1:4 A1:4 for the primary one.
        EXPECT_EQ(primary->acceptMessage(4, 4, data), c.answer);
        // The message guard must be clear again once each call has returned.
        EXPECT_EQ(probe->query(audiokit::kMessageGuard, 0), 0);
        EXPECT_EQ(runner->plugin()->acceptMessage(4, 4, data), c.answer);
        EXPECT_EQ(probe->query(audiokit::kMessageGuard, 0), 0);
        EXPECT_EQ(data[0], c.answer ? 0x5A : 0); // the pointer passed through unchanged
        EXPECT_EQ(trace(probe), c.trace);
        primary.reset();
        finish(*runner);
    }
}

TEST_F(PluginTest, ThePrimaryProcessSlotRunsTheSameLoop)
{
    auto runner = run(u"Pin Zoo", zooPins());
    runner->runBlock(0);
    auto* probe = probeOf(runner->plugin());
    probe->clearLog();
    Ref<hostabi::IMpPlugin> primary = queryAs<hostabi::IMpPlugin>(runner->plugin(), hostabi::kIMpPlugin);
    ASSERT_TRUE(primary);
    // A hand-built value event: pin 0, time 3, one inline byte set to 1.
    hostabi::BlockEvent event{};
    event.time = 3;
    event.kind = hostabi::kEventPinValue;
    event.pinIndex = zoo::boolIn;
    event.size = 1;
    event.inlineData[0] = 1;
    // Eight frames split at the event into a render of 3 at offset 0 and a final render of 5 at
    // offset 3, the same loop IMpPlugin2 runs.
    primary->process(8, &event);
    EXPECT_EQ(trace(probe), "r3@0 B0@3 D0@3 P E0@3 R5@3");
    primary.reset();
    finish(*runner);
}

TEST_F(PluginTest, LookupNameAsksTheLookupServiceOrFallsBackToTheWideOne)
{
    // This is longer than the 500-character buffer of the wide fallback, so only that path
    // shortens it.
    const std::string longAnswer(600, 'x');
    for (bool lookupService : {true, false}) {
        SCOPED_TRACE(lookupService ? "IMpHostLookup" : "lookupNameWide");
        RunnerOptions options;
        options.services.lookup = lookupService;
        // Allocator serves only as a processor with one int input, and the name calls need no
        // block.
        auto runner = run(u"Allocator", {in(pin_type::int32)}, options);
        // Both the key and the answer hold non-ASCII UTF-8 bytes, so the round trip through wide
        // text is checked on both paths.
        runner->host().setNameAnswer("Gr\xC3\xBC\xC3\x9F" "e", "\xC3\xBCn\xC3\xAF" "code \xF0\x9F\x98\x80");
        runner->host().setNameAnswer("long", longAnswer);
        auto* probe = probeOf(runner->plugin());
        char out[1024] = {};
        probe->text(audiokit::kLookupName, "Gr\xC3\xBC\xC3\x9F" "e", out, sizeof(out));
        EXPECT_STREQ(out, "\xC3\xBCn\xC3\xAF" "code \xF0\x9F\x98\x80");
        // A name the host does not know answers the empty string on either path.
        probe->text(audiokit::kLookupName, "unknown", out, sizeof(out));
        EXPECT_STREQ(out, "");
        probe->text(audiokit::kLookupName, "long", out, sizeof(out));
        // The wide fallback reads a buffer of 500 characters, terminator included.
        EXPECT_EQ(std::string(out), lookupService ? longAnswer : std::string(499, 'x'));
        finish(*runner);
    }
}

TEST_F(PluginTest, OpenNamedHandsOverTheNamedObjectInterfaceOnly)
{
    struct Case {
        const char* name;
        bool lookupService;
        int32_t opened;
    };
    // Only a name offered with IMpHostNamedObject and asked for through the lookup service opens.
    // The plain one lacks the interface, missing is never offered, and without the lookup service
    // nothing opens.
    for (const Case& c : {Case{"shared", true, 1}, Case{"plain", true, 0}, Case{"missing", true, 0},
                          Case{"shared", false, 0}}) {
        SCOPED_TRACE(std::string(c.name) + (c.lookupService ? "" : ", no lookup service"));
        RunnerOptions options;
        options.services.lookup = c.lookupService;
        auto runner = run(u"Allocator", {in(pin_type::int32)}, options);
        runner->host().offerNamedObject("shared", true);
        runner->host().offerNamedObject("plain", false); // lacks IMpHostNamedObject
        auto* probe = probeOf(runner->plugin());
        // Four bytes are enough because kOpenNamed writes no text and answers only 1 or 0.
        char out[4];
        EXPECT_EQ(probe->text(audiokit::kOpenNamed, c.name, out, sizeof(out)), c.opened);
        EXPECT_EQ(probe->query(audiokit::kNamedHeld, 0), c.opened);
        EXPECT_EQ(runner->host().namedObjectReferences(), c.opened); // every other one released
        finish(*runner); // the processor releases what it holds when it goes
        EXPECT_EQ(runner->host().namedObjectReferences(), 0);
        EXPECT_EQ(runner->host().namedObjectOverReleases(), 0);
        EXPECT_EQ(runner->host().unusedSlotCalls(), 0);
    }
}

TEST_F(PluginTest, TheHostSeesALeakedOrOverReleasedReference)
{
    auto leaky = run(u"Allocator", {in(pin_type::int32)});
    // kTakeHostReference adds a host reference with no matching release, so one stays outstanding
    // after the processor goes.
    probeOf(leaky->plugin())->command(audiokit::kTakeHostReference, 0);
    leaky->releaseProcessor();
    EXPECT_EQ(leaky->host().outstandingReferences(), 1);

    auto overReleasing = run(u"Allocator", {in(pin_type::int32)});
    // kDropHostReference releases a reference the processor never took, so the host counts an
    // over-release while outstanding stays at 0.
    probeOf(overReleasing->plugin())->command(audiokit::kDropHostReference, 0);
    overReleasing->releaseProcessor();
    EXPECT_EQ(overReleasing->host().outstandingReferences(), 0);
    EXPECT_EQ(overReleasing->host().overReleases(), 1);
}

TEST_F(PluginTest, TheAllocationCounterSeesAllocationsInsideProcess)
{
    // The counting mechanism depends on the platform, so its name is attached to any failure.
    SCOPED_TRACE(AllocationCounter::mechanism());
    struct Case {
        int32_t how;
        const char* name;
        bool seen;
    };
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
    // Windows and AddressSanitizer builds also count plain malloc; elsewhere the malloc case stops
    // after the idle check.
    constexpr bool mallocSeen = true;
#else
    constexpr bool mallocSeen = false; // plain malloc is outside what this build counts
#endif
    for (const Case& c : {Case{audiokit::allocator::withNew, "new", true},
                          Case{audiokit::allocator::withVector, "vector", true},
                          Case{audiokit::allocator::withMalloc, "malloc", mallocSeen}}) {
        SCOPED_TRACE(c.name);
        auto runner = run(u"Allocator", {in(pin_type::int32)});
#if defined(_WIN32)
        // On Windows the runner reports the imports it watches, and at least one is expected.
        EXPECT_GT(runner->watchedImports(), 0);
#endif
        // The first block only runs the start events, so process must not allocate there.
        runner->runBlock(16); // the start events allocate nothing
        EXPECT_EQ(runner->allocationsInProcess(), 0u);
        // A case this build cannot see still checks the idle block before stopping.
        if (!c.seen)
            continue;
        // Queuing the form at the current sample position makes the processor allocate during the
        // next block's process.
        runner->queueInt(runner->samplePosition(), audiokit::allocator::how, c.how);
        runner->runBlock(16);
        EXPECT_GT(runner->allocationsInProcess(), 0u);
    }
}

} // namespace
