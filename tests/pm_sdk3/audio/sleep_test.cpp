// Sleep, seen through "Sleepy": the countdown across blocks, the final-span rule, the sleep
// modes, render selection while watching, and the runner keeping a sleeping processor asleep
// until an event arrives, its settled output holding its value.

#include <algorithm>

#include "audio_fixture.h"

using namespace audiotest;
namespace sleepy = audiokit::sleepy;
using pmhost::RawEvent;

namespace {

class SleepTest : public AudioKitTest {
protected:
    // "Sleepy" with the host's countdown set before its first block.
    std::unique_ptr<ProcessorRunner> sleepy(bool outputStreaming, int32_t countdown)
    {
        auto runner = run(u"Sleepy", sleepyPins(outputStreaming));
        runner->host().setSleepCountdown(countdown);
        return runner;
    }

    static int64_t sleepsIn(const ProcessorRunner& runner, int64_t block)
    {
        const auto& requests = runner.sent().sleepRequests();
        return std::count_if(requests.begin(), requests.end(),
                             [block](const pmhost::SleepRecord& r) { return r.block == block; });
    }

    static int countEqual(std::span<const float> samples, float value)
    {
        return static_cast<int>(std::count(samples.begin(), samples.end(), value));
    }
};

TEST_F(SleepTest, CountdownRunsAcrossBlocksAndSleepWaitsForAnEvent)
{
    auto runner = sleepy(false, 100);
    auto* probe = probeOf(runner->plugin());
    auto output = runner->buffer(sleepy::audioOut).first(64);

    // The output announces itself streaming, then settles: the watch takes over with the
    // host's countdown of 100.
    ASSERT_TRUE(runner->runBlock(64));
    EXPECT_EQ(trace(probe), "B0@0 B1@0 S1/1 D0@0 D1@0 P S0/0 E0@0 E1@0 R64@0");
    EXPECT_EQ(sleepsIn(*runner, 0), 0);

    // Whatever the buffer held before (here -1), the samples not rendered after the request read
    // the output's settled value: the sample it was declared settled on, 1.0.
    std::fill(output.begin(), output.end(), -1.0f);
    ASSERT_TRUE(runner->runBlock(64));
    EXPECT_EQ(trace(probe), "R36@0"); // the rest of the countdown, then the request
    EXPECT_EQ(sleepsIn(*runner, 1), 1);
    EXPECT_EQ(countEqual(output, 1.0f), 64);

    // Asleep, no events: the processor is not called and its output holds the settled value.
    EXPECT_FALSE(runner->runBlock(64));
    EXPECT_EQ(runner->processCalls(), 2);
    EXPECT_EQ(countEqual(output, 1.0f), 64);

    // An event wakes it. The span before the event is rendered in full although the countdown
    // is exhausted (it is not the final span), and no sleep is requested there.
    runner->queueBool(runner->samplePosition() + 8, sleepy::outStreaming, true);
    ASSERT_TRUE(runner->runBlock(64));
    EXPECT_EQ(trace(probe), "r8@0 B0@8 D0@8 P S1/1 E0@8 R56@8");
    EXPECT_EQ(sleepsIn(*runner, 3), 0);
    EXPECT_EQ(countEqual(output, 1.0f), 64);
    finish(*runner);
}

TEST_F(SleepTest, AProcessorThatSettlesAtOnceSleepsInItsFirstBlock)
{
    auto runner = sleepy(false, 0);
    runner->runBlock(64);
    EXPECT_EQ(trace(probeOf(runner->plugin())), "B0@0 B1@0 S1/1 D0@0 D1@0 P S0/0 E0@0 E1@0");
    EXPECT_EQ(sleepsIn(*runner, 0), 1);
    EXPECT_TRUE(runner->sleeping());
    finish(*runner);
}

TEST_F(SleepTest, OnlyTheFinalSpanMayRequestSleep)
{
    auto runner = sleepy(false, 0);
    auto* probe = probeOf(runner->plugin());
    runner->runBlock(64); // asleep from here on
    probe->clearLog();

    // An event at the end of the block ends it: the block is rendered as a span before an
    // event, so the exhausted countdown restarts and nothing asks to sleep.
    runner->runRawBlock(64, {RawEvent{64, 100, sleepy::outStreaming, {1}}});
    EXPECT_EQ(trace(probe), "r64@0");
    EXPECT_EQ(sleepsIn(*runner, 1), 0);

    // A settled input keeps the processor awake for one more sample (extendAwake).
    runner->runRawBlock(64, {RawEvent{10, 100, sleepy::mode, {sleepy::modeExtendAwake, 0, 0, 0}}});
    EXPECT_EQ(trace(probe), "r10@0 B1@10 D1@10 P E1@10 R1@10");
    EXPECT_EQ(sleepsIn(*runner, 2), 1);
    finish(*runner);
}

TEST_F(SleepTest, SleepModesOverrideTheStreamingCount)
{
    auto runner = sleepy(true, 0);
    auto* probe = probeOf(runner->plugin());
    runner->runBlock(64);
    EXPECT_EQ(trace(probe), "B0@0 B1@0 S1/1 D0@0 D1@0 P E0@0 E1@0 R64@0"); // awake: streaming

    // Always watch: sleeps although the output streams.
    runner->queueInt(runner->samplePosition(), sleepy::mode, sleepy::modeAlwaysWatch);
    runner->runBlock(64);
    EXPECT_EQ(trace(probe), "B1@0 D1@0 P E1@0");
    EXPECT_EQ(probe->query(audiokit::kSleepMode, 0), 1);
    EXPECT_EQ(sleepsIn(*runner, 1), 1);

    // Never sleep: the watch hands over to the selected render function...
    runner->queueInt(runner->samplePosition(), sleepy::mode, sleepy::modeNeverSleep);
    runner->runBlock(64);
    EXPECT_EQ(trace(probe), "B1@0 D1@0 P E1@0 R64@0");
    EXPECT_EQ(probe->query(audiokit::kCurrentRender, 0), 1);

    // ...and keeps doing so after the output settles.
    runner->queueBool(runner->samplePosition(), sleepy::outStreaming, false);
    runner->runBlock(64);
    runner->runBlock(64);
    EXPECT_EQ(trace(probe), "B0@0 D0@0 P S0/0 E0@0 R64@0 R64@0");
    EXPECT_EQ(runner->sent().sleepRequests().size(), 1u);
    finish(*runner);
}

TEST_F(SleepTest, SelectRenderSwitchesAtOnceOnlyWhenAwake)
{
    for (bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "awake" : "watching");
        auto runner = sleepy(streaming, 1000);
        auto* probe = probeOf(runner->plugin());
        runner->runBlock(0);
        EXPECT_EQ(probe->query(audiokit::kCurrentRender, 0), streaming ? 1 : 0);

        probe->command(audiokit::kSelectRender, 2);
        // Awake, the new function is current at once; watching, the watch stays current and
        // renders through the new one.
        EXPECT_EQ(probe->query(audiokit::kCurrentRender, 0), streaming ? 1 : 0);
        probe->clearLog();
        runner->runBlock(16);
        EXPECT_EQ(trace(probe), "R16@0/2");
        EXPECT_EQ(runner->buffer(sleepy::audioOut)[15], 2.0f);
        finish(*runner);
    }
}

} // namespace
