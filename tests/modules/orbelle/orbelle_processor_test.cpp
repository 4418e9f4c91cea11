// The Orbelle processor end to end: Orbelle.pmx loaded through the host library, its pins and
// their defaults taken from the description beside it (channel 1, note 60), run through the
// processor runner. What the host receives is read as a compact trace. Every test also checks
// that `process` allocated nothing and that the processor gave back every host reference.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "core/allocation_counter.h"
#include "description/description_check.h"
#include "described_processor.h"

using pmhost::ProcessorRunner;

namespace {

constexpr int32_t kMirrorOut = 0;
constexpr int32_t kMirrorIn = 1;
constexpr int32_t kMidiOut = 2;
constexpr int32_t kNoteGate = 3;
constexpr int32_t kMidiChannel = 4;
constexpr int32_t kNoteNumber = 5;

constexpr int32_t kBlock = 64;

class OrbelleTest : public testing::Test {
protected:
    // A processor whose start block has run, with what it sent at the start cleared.
    std::unique_ptr<ProcessorRunner> started()
    {
        auto runner = module.run("Orbelle");
        runner->runBlock(kBlock);
        runner->sent().clearRecords();
        return runner;
    }

    // Runs one block and returns what the host received in it, in order:
    // "mirror <0|1> @<offset>" for mirrorOut, "midi <bytes> @<offset>" for midiOut.
    static std::string sent(ProcessorRunner& runner)
    {
        runner.sent().clearRecords();
        runner.runBlock(kBlock);
        std::string text;
        for (const pmhost::PinValueRecord& r : runner.sent().pinValues()) {
            std::string entry;
            if (r.pin == kMirrorOut) {
                entry = "mirror";
            } else if (r.pin == kMidiOut) {
                entry = "midi";
            } else {
                entry = "pin " + std::to_string(r.pin);
            }
            char hex[4];
            for (uint8_t byte : r.bytes) {
                std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned>(byte));
                entry += hex;
            }
            entry += " @" + std::to_string(r.offset);
            text += (text.empty() ? "" : ", ") + entry;
        }
        return text;
    }

    // Queues a value at a sample of the next block.
    static void boolAt(ProcessorRunner& runner, int32_t sample, int32_t pin, bool value)
    {
        runner.queueBool(runner.samplePosition() + sample, pin, value);
    }
    static void intAt(ProcessorRunner& runner, int32_t sample, int32_t pin, int32_t value)
    {
        runner.queueInt(runner.samplePosition() + sample, pin, value);
    }

    static void finish(ProcessorRunner& runner)
    {
        EXPECT_EQ(runner.allocationsInProcess(), 0u) << pmhost::AllocationCounter::mechanism();
        runner.releaseProcessor();
        EXPECT_EQ(runner.host().outstandingReferences(), 0);
        EXPECT_EQ(runner.host().overReleases(), 0);
    }

    pmtest::DescribedModule module{"Orbelle"};
};

TEST_F(OrbelleTest, AnnouncesTheMirrorAtTheStartAndSleeps)
{
    auto runner = module.run("Orbelle");
    EXPECT_EQ(sent(*runner), "mirror 00 @0");
    EXPECT_TRUE(runner->sleeping());
    EXPECT_EQ(runner->sent().sleepRequests().size(), 1u);
    // Asleep: not called again until an event arrives, which it still handles in time.
    EXPECT_EQ(sent(*runner), "");
    EXPECT_EQ(runner->processCalls(), 1);
    boolAt(*runner, 33, kMirrorIn, true);
    EXPECT_EQ(sent(*runner), "mirror 01 @33");
    EXPECT_EQ(runner->processCalls(), 2);
    finish(*runner);
}

TEST_F(OrbelleTest, MirrorFollowsItsInputAtTheEventsTimeOncePerChange)
{
    auto runner = started();
    boolAt(*runner, 10, kMirrorIn, true);
    boolAt(*runner, 20, kMirrorIn, true);
    boolAt(*runner, 40, kMirrorIn, false);
    boolAt(*runner, 50, kMirrorIn, false);
    EXPECT_EQ(sent(*runner), "mirror 01 @10, mirror 00 @40");
    boolAt(*runner, 0, kMirrorIn, true);
    EXPECT_EQ(sent(*runner), "mirror 01 @0");
    finish(*runner);
}

TEST_F(OrbelleTest, GateSendsNoteOnAndNoteOffAtTheEventsTime)
{
    auto runner = started();
    boolAt(*runner, 5, kNoteGate, true);
    boolAt(*runner, 9, kNoteGate, true);  // already on: nothing
    EXPECT_EQ(sent(*runner), "midi 90 3C 64 @5");
    boolAt(*runner, 40, kNoteGate, false);
    boolAt(*runner, 41, kNoteGate, false);  // already off: nothing
    EXPECT_EQ(sent(*runner), "midi 80 3C 64 @40");
    boolAt(*runner, 63, kNoteGate, true);
    EXPECT_EQ(sent(*runner), "midi 90 3C 64 @63");
    finish(*runner);
}

TEST_F(OrbelleTest, ChannelAndNoteComeFromTheirPinsHeldToTheirRanges)
{
    struct Case {
        int32_t channel;
        int32_t note;
        const char* on;
        const char* off;
    };
    const Case cases[] = {
        {1, 60, "midi 90 3C 64 @7", "midi 80 3C 64 @8"},
        {16, 60, "midi 9F 3C 64 @7", "midi 8F 3C 64 @8"},
        {10, 0, "midi 99 00 64 @7", "midi 89 00 64 @8"},
        {3, 127, "midi 92 7F 64 @7", "midi 82 7F 64 @8"},
        // Out of range: held to the nearest channel or note.
        {0, 60, "midi 90 3C 64 @7", "midi 80 3C 64 @8"},
        {-5, 60, "midi 90 3C 64 @7", "midi 80 3C 64 @8"},
        {17, 60, "midi 9F 3C 64 @7", "midi 8F 3C 64 @8"},
        {259, 60, "midi 9F 3C 64 @7", "midi 8F 3C 64 @8"},
        {INT_MIN, 60, "midi 90 3C 64 @7", "midi 80 3C 64 @8"},
        {INT_MAX, 60, "midi 9F 3C 64 @7", "midi 8F 3C 64 @8"},
        {1, -1, "midi 90 00 64 @7", "midi 80 00 64 @8"},
        {1, 128, "midi 90 7F 64 @7", "midi 80 7F 64 @8"},
        {1, 300, "midi 90 7F 64 @7", "midi 80 7F 64 @8"},
        {1, INT_MIN, "midi 90 00 64 @7", "midi 80 00 64 @8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + ", note " + std::to_string(c.note));
        auto runner = started();
        intAt(*runner, 2, kMidiChannel, c.channel);
        intAt(*runner, 3, kNoteNumber, c.note);
        boolAt(*runner, 7, kNoteGate, true);
        boolAt(*runner, 8, kNoteGate, false);
        const std::string both = sent(*runner);
        EXPECT_EQ(both, std::string(c.on) + ", " + c.off);
        finish(*runner);
    }
}

TEST_F(OrbelleTest, ChannelAndNoteChangesSendNothingAndApplyFromTheNextNote)
{
    auto runner = started();
    intAt(*runner, 1, kMidiChannel, 5);
    intAt(*runner, 2, kNoteNumber, 64);
    EXPECT_EQ(sent(*runner), "");

    // Changed in the same time stamp as the gate: the note takes the new values.
    intAt(*runner, 3, kNoteNumber, 65);
    boolAt(*runner, 3, kNoteGate, true);
    EXPECT_EQ(sent(*runner), "midi 94 41 64 @3");

    // Changed while the note sounds: its note-off still ends that note; the next note has the
    // new values.
    intAt(*runner, 4, kMidiChannel, 2);
    intAt(*runner, 4, kNoteNumber, 70);
    boolAt(*runner, 20, kNoteGate, false);
    boolAt(*runner, 30, kNoteGate, true);
    boolAt(*runner, 31, kNoteGate, false);
    EXPECT_EQ(sent(*runner), "midi 84 41 64 @20, midi 91 46 64 @30, midi 81 46 64 @31");
    finish(*runner);
}

TEST_F(OrbelleTest, MirrorAndGateKeepTheirOwnLastValues)
{
    {
        SCOPED_TRACE("the mirror turned on first does not hide the gate's note");
        auto runner = started();
        boolAt(*runner, 1, kMirrorIn, true);
        boolAt(*runner, 2, kNoteGate, true);
        boolAt(*runner, 3, kNoteGate, false);
        EXPECT_EQ(sent(*runner), "mirror 01 @1, midi 90 3C 64 @2, midi 80 3C 64 @3");
        finish(*runner);
    }
    {
        SCOPED_TRACE("no note-off for a note never started");
        auto runner = started();
        boolAt(*runner, 1, kMirrorIn, true);
        boolAt(*runner, 2, kNoteGate, false);
        EXPECT_EQ(sent(*runner), "mirror 01 @1");
        finish(*runner);
    }
    {
        SCOPED_TRACE("both inputs in one time stamp: both act");
        auto runner = started();
        boolAt(*runner, 9, kMirrorIn, true);
        boolAt(*runner, 9, kNoteGate, true);
        EXPECT_EQ(sent(*runner), "mirror 01 @9, midi 90 3C 64 @9");
        boolAt(*runner, 12, kNoteGate, false);
        boolAt(*runner, 12, kMirrorIn, false);
        EXPECT_EQ(sent(*runner), "mirror 00 @12, midi 80 3C 64 @12");
        finish(*runner);
    }
    {
        SCOPED_TRACE("the gate turned on first does not hide the mirror");
        auto runner = started();
        boolAt(*runner, 1, kNoteGate, true);
        boolAt(*runner, 3, kMirrorIn, true);
        EXPECT_EQ(sent(*runner), "midi 90 3C 64 @1, mirror 01 @3");
        finish(*runner);
    }
}

TEST_F(OrbelleTest, TheProcessorAcceptsEveryDescribedPin)
{
    pmhost::ModuleDescription processorOnly = module.description;
    processorOnly.plugins = {module.processor("Orbelle")};
    const auto reports = pmhost::checkModule(*module.library, processorOnly, pmhost::standardClassChecks());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].created);
    for (const pmhost::Disagreement& d : reports[0].disagreements)
        ADD_FAILURE() << "line " << d.line << ": " << d.cause;
}

} // namespace
