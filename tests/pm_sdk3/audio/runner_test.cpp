// The processor runner itself: what it reports when a processor or a description does not fit,
// the start events from the description, event times across blocks, and its buffers.

#include <gmock/gmock.h>

#include "audio_fixture.h"
#include "core/host_error.h"

using namespace audiotest;
using namespace pmhost;
namespace hostabi = pmhost::abi;
using testing::HasSubstr;
namespace zoo = audiokit::zoo;

namespace {

// Fixture with a helper that turns a failed runner construction into the text of its error.
class RunnerTest : public AudioKitTest {
protected:
    // Builds a runner for the processor id with the given pins and options, and returns what the
    // HostError says. On success it returns "no error", so a failed HasSubstr shows the text that
    // was actually produced.
    std::string failure(const std::u16string& id, std::vector<RunnerPin> pins, RunnerOptions options = {})
    {
        try {
            // The runner exists only inside the try block, so a successful construction is torn
            // down again before the function returns.
            ProcessorRunner runner(*kit, id, std::move(pins), options);
        } catch (const HostError& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(RunnerTest, ReportsProcessorsAndDescriptionsThatDoNotFit)
{
    EXPECT_THAT(failure(u"No Such Processor", {}), HasSubstr("is not registered"));
    RunnerOptions noAudio;
    noAudio.services.audio = false;
    // With the audio service withheld, setHost is expected to fail and its result code to appear
    // in the message.
    EXPECT_THAT(failure(u"Pin Zoo", zooPins(), noAudio), HasSubstr("setHost failed (result -2)"));
    // Attaching through the factory instead turns the same missing service into a message that
    // names the interface.
    noAudio.attachThroughFactory = true;
    EXPECT_THAT(failure(u"Pin Zoo", zooPins(), noAudio), HasSubstr("without IMpHostAudio"));
    auto extraAudio = zooPins();
    // One audio output beyond the description's pins. The processor has no such pin, so
    // construction must refuse it.
    extraAudio.push_back(out(pin_type::audio));
    EXPECT_THAT(failure(u"Pin Zoo", extraAudio), HasSubstr("audio pin 9 is not a pin of the processor"));

    auto runner = run(u"Pin Zoo", zooPins());
    // One sample past the maximum block size throws, and so does a negative size.
    EXPECT_THROW(runner->runBlock(runner->maxBlockSize() + 1), HostError);
    EXPECT_THROW(runner->runBlock(-1), HostError);
    // buffer() is refused both for boolIn and for zoo::count.
    EXPECT_THROW(runner->buffer(zoo::boolIn), HostError);
    EXPECT_THROW(runner->buffer(zoo::count), HostError);
    finish(*runner);
    // After finish the runner has let the processor go, so any further block throws.
    EXPECT_THROW(runner->runBlock(1), HostError); // released
}

TEST_F(RunnerTest, StartEventsCarryTheDescriptionsInitialValues)
{
    auto pins = zooPins(false);
    // Initial values are raw bytes: one for the bool pin and four for the int pin, which the probe
    // reads back as 5.
    pins[zoo::boolIn].initialValue = {1};
    pins[zoo::intIn].initialValue = {5, 0, 0, 0};
    auto runner = run(u"Pin Zoo", pins);
    // A countdown of 1000 outlasts this 4-sample block.
    runner->host().setSleepCountdown(1000);
    runner->runBlock(4);
    auto* probe = probeOf(runner->plugin());
    EXPECT_EQ(trace(probe),
              "B0@0 B2@0 B4@0:102 I S1/1 D0@0 D2@0 D4@0:102 P S0/0 E0@0 E2@0 E4@0:102 R4@0");
    EXPECT_EQ(probe->query(audiokit::kValue, zoo::boolIn), 1);
    EXPECT_EQ(probe->query(audiokit::kValue, zoo::intIn), 5);
    // Announced first, then the mirrored initial values.
    const auto sent = valuesOf(runner->sent(), zoo::boolOut);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, bytes({0}));
    EXPECT_EQ(sent[1].bytes, bytes({1}));
    finish(*runner);
}

TEST_F(RunnerTest, QueuedEventsArriveInTheBlockThatHoldsTheirTime)
{
    auto runner = run(u"Pin Zoo", zooPins());
    auto* probe = probeOf(runner->plugin());
    // After this block the position is 64, so the next block spans 64 to 127.
    runner->runBlock(64);
    probe->clearLog();
    runner->queueBool(100, zoo::boolIn, true);
    runner->queueInt(100, zoo::intIn, 2); // same time: kept in queueing order
    runner->queueBool(200, zoo::boolIn, false);
    // Time 100 falls at offset 36 of this block: 36 samples render before the events and 28 after,
    // and 36 + 28 = 64. Time 200 waits for a later block.
    runner->runBlock(64);
    EXPECT_EQ(trace(probe), "r36@0 B0@36 B2@36 D0@36 D2@36 P E0@36 E2@36 R28@36");
    // The third block spans 128 to 191 and holds no queued time.
    runner->runBlock(64);
    EXPECT_EQ(trace(probe), "R64@0");
    runner->queueBool(10, zoo::boolIn, true); // already past: the start of the next block
    runner->runBlock(64);
    // The past event lands at offset 0 of the fourth block, which spans 192 to 255. Time 200 lands
    // at offset 8, since 200 - 192 = 8.
    EXPECT_EQ(trace(probe), "B0@0 D0@0 P E0@0 r8@0 B0@8 D0@8 P E0@8 R56@8");
    // Four blocks of 64 samples each: 4 × 64 = 256.
    EXPECT_EQ(runner->samplePosition(), 256);
    EXPECT_EQ(runner->blocksRun(), 4);
    finish(*runner);
}

TEST_F(RunnerTest, NewBuffersAreAttachedAgain)
{
    auto runner = run(u"Pin Zoo", zooPins());
    // Resizing replaces the audio buffers with buffers of 8 samples each.
    runner->setMaxBlockSize(8);
    EXPECT_EQ(runner->buffer(zoo::audioIn).size(), 8u);
    for (int i = 0; i < 8; ++i)
        runner->buffer(zoo::audioIn)[i] = 0.5f * static_cast<float>(i);
    // The output matches the input written into the new buffer only if the processor was handed
    // the new buffers before this block.
    runner->runBlock(8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(runner->buffer(zoo::audioOut)[i], 0.5f * static_cast<float>(i));
    finish(*runner);
}

} // namespace
