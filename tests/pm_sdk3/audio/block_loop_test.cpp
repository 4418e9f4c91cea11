// The block loop, seen through "Pin Zoo": spans cut at event times, runs of equal time, the
// three passes with onPinsChanged between the second and the third, the start event, late and
// past-the-end events, and what the loop skips.

#include "audio_fixture.h"

using namespace audiotest;
namespace zoo = audiokit::zoo;

namespace {

using BlockLoopTest = AudioKitTest;

TEST_F(BlockLoopTest, StartAnnouncesOutputsInIndexOrderDuringTheSecondPass)
{
    auto runner = run(u"Pin Zoo", zooPins());
    runner->runBlock(64);
    auto* probe = probeOf(runner->plugin());
    // The start events: 104, then the inputs' initial values (bool, int, audio streaming).
    EXPECT_EQ(trace(probe),
              "B0@0 B2@0 B4@0:101 S1/1 "    // first pass; the audio input starts streaming
              "I S1/2 D0@0 D2@0 D4@0:101 "  // second pass: announcements in list order
              "P E0@0 E2@0 E4@0:101 R64@0");

    const auto& host = runner->sent();
    ASSERT_EQ(host.pinValues().size(), 2u);
    EXPECT_EQ(host.pinValues()[0].pin, zoo::boolOut);
    EXPECT_EQ(host.pinValues()[0].bytes, bytes({0}));  // bool: 1 byte
    EXPECT_EQ(host.pinValues()[1].pin, zoo::intOut);
    EXPECT_EQ(host.pinValues()[1].bytes, bytes({0, 0, 0, 0}));  // int: 4 bytes
    ASSERT_FALSE(host.streamingChanges().empty());
    EXPECT_EQ(host.streamingChanges()[0].pin, zoo::audioOut);
    EXPECT_TRUE(host.streamingChanges()[0].streaming);
    // Index order: bool, int, then audio; the MIDI output announces nothing.
    EXPECT_LT(host.pinValues()[1].sequence, host.streamingChanges()[0].sequence);
    for (const auto& r : host.pinValues())
        EXPECT_NE(r.pin, zoo::midiOut);
    finish(*runner);
}

TEST_F(BlockLoopTest, SpansAreCutAtEventTimes)
{
    struct Case {
        const char* name;
        std::vector<int> times; // bool input at the first, int input at the second...
        int32_t frames;
        std::string expected;
    };
    const Case cases[] = {
        {"no events", {}, 64, "R64@0"},
        {"empty block", {}, 0, "R0@0"},
        {"events at 0 and 10", {0, 10}, 64, "B0@0 D0@0 P E0@0 r10@0 B2@10 D2@10 P E2@10 R54@10"},
        {"event on the last sample", {63}, 64, "r63@0 B0@63 D0@63 P E0@63 R1@63"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = startedZoo();
        for (size_t i = 0; i < c.times.size(); ++i) {
            if (i % 2 == 0)
                runner->queueBool(c.times[i], zoo::boolIn, true);
            else
                runner->queueInt(c.times[i], zoo::intIn, 7);
        }
        runner->runBlock(c.frames);
        EXPECT_EQ(trace(probeOf(runner->plugin())), c.expected);
        finish(*runner);
    }
}

TEST_F(BlockLoopTest, EventsOfOneTimeRunInThreePassesWithOnePinsChanged)
{
    auto runner = startedZoo();
    runner->queueBool(5, zoo::boolIn, true);
    runner->queueInt(5, zoo::intIn, 3);
    runner->runBlock(64);
    EXPECT_EQ(trace(probeOf(runner->plugin())),
              "r5@0 B0@5 B2@5 D0@5 D2@5 P E0@5 E2@5 R59@5");
    // Values sent from onPinsChanged are timed at the run.
    for (const auto& r : runner->sent().pinValues())
        EXPECT_EQ(r.offset, 5);
    finish(*runner);
}

TEST_F(BlockLoopTest, PinMessagesAloneDoNotCallOnPinsChanged)
{
    auto runner = startedZoo();
    runner->host().setSleepCountdown(1000);
    runner->queueMidi(3, zoo::midiIn, bytes({0x90, 0x3C, 0x64}));
    runner->queueStreaming(9, zoo::audioIn, false);
    runner->runBlock(16);
    EXPECT_EQ(trace(probeOf(runner->plugin())),
              "r3@0 B6@3:103 D6@3:103 M6:3:1 E6@3:103 "  // MIDI alone: no P
              "r6@3 B4@9:102 S0/1 D4@9:102 P S0/0 E4@9:102 R7@9"); // streaming counts as a change
    finish(*runner);
}

TEST_F(BlockLoopTest, LateEventsRunAtTheCurrentOffsetAndLaterBlocksEndTheBlock)
{
    auto runner = startedZoo();
    using pmhost::RawEvent;
    runner->runRawBlock(64, {
                                RawEvent{10, 100, zoo::boolIn, {1}},
                                RawEvent{5, 100, zoo::intIn, {9, 0, 0, 0}},  // late
                                RawEvent{64, 100, zoo::boolIn, {0}},        // at the end
                                RawEvent{70, 103, zoo::midiIn, {0x90, 1, 2}}, // past it
                            });
    auto* probe = probeOf(runner->plugin());
    EXPECT_EQ(trace(probe), "r10@0 B0@10 D0@10 P E0@10 B2@10 D2@10 P E2@10 r54@10");
    EXPECT_EQ(probe->query(audiokit::kValue, zoo::boolIn), 1); // the event at 64 was not taken
    EXPECT_EQ(probe->query(audiokit::kValue, zoo::intIn), 9);
    finish(*runner);
}

TEST_F(BlockLoopTest, UnknownKindsAndUnregisteredPinsAreSkipped)
{
    using pmhost::RawEvent;
    struct Case {
        const char* name;
        std::vector<RawEvent> events;
        std::string expected;
    };
    const Case cases[] = {
        {"unknown kinds", {RawEvent{4, 99, zoo::boolIn, {1}}, RawEvent{4, 105, zoo::boolIn, {1}}}, "r4@0 R60@4"},
        {"an unknown kind alone", {RawEvent{4, 99, zoo::boolIn, {1}}}, "r4@0 R60@4"},
        {"a value alone for no pin", {RawEvent{4, 100, 42, {1}}}, "r4@0 P R60@4"},
        {"message for no pin", {RawEvent{4, 103, 42, {0x90, 1, 2}}}, "r4@0 R60@4"},
        // A value for an unregistered pin reaches no pin but still counts as a change.
        {"value for no pin", {RawEvent{4, 100, 42, {1}}, RawEvent{4, 100, -1, {1}}}, "r4@0 P R60@4"},
        {"beside a registered pin", {RawEvent{4, 100, 42, {1}}, RawEvent{4, 100, zoo::boolIn, {1}}},
         "r4@0 B0@4 D0@4 P E0@4 R60@4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = startedZoo();
        runner->runRawBlock(64, c.events);
        EXPECT_EQ(trace(probeOf(runner->plugin())), c.expected);
        finish(*runner);
    }
}

TEST_F(BlockLoopTest, RenderFunctionsSeeTheirSpanOfTheBuffers)
{
    auto runner = startedZoo();
    auto input = runner->buffer(zoo::audioIn);
    for (int i = 0; i < 32; ++i)
        input[i] = static_cast<float>(i + 1);
    runner->queueBool(7, zoo::boolIn, true);
    runner->queueBool(20, zoo::boolIn, false);
    runner->runBlock(32);
    auto output = runner->buffer(zoo::audioOut);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(output[i], static_cast<float>(i + 1)) << "sample " << i;
    finish(*runner);
}

} // namespace
