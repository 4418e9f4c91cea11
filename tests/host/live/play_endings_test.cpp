// How a live run ends, and what it leaves: the take's files read back after every ending (a
// signal that asks, SIGKILL, a server or display that goes away, a processor that crashes or
// stalls in process), with the exit status and the reason pmhost gives. The misbehaving
// processors are the test's own (hostile/live_hostile.cpp).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "growing_take.h"
#include "io/wav_file.h"
#include "jack_server.h"
#include "play_support.h"
#include "x_server.h"

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

// A steady tone recorded, with a MIDI message from the patch at 0.1 s for the log.
constexpr const char* kTakePatch = R"(
[settings]
rate = 48000

[modules]
sievelet = "Sievelet.pmx"

[[instance]]
name = "router"
module = "sievelet"
kind = "processor"

[[input]]
to = "router.audioIn"
signal = "sine:440:0.5"

[[record]]
from = "router.audioOut1"
file = "out1.wav"

[[event]]
at = 0.1
to = "router.midiIn"
midi = "90 3C 64"
)";

// One processor of the hostile module, its trigger set at 0.3 s.
std::string hostilePatch(const std::string& processorClass)
{
    // The class name is placed between the TOML quotes exactly as given, such as Crasher or
    // Staller, and it selects which processor of LiveHostile.pmx runs as "victim".
    return R"(
[settings]
rate = 48000

[modules]
hostile = "LiveHostile.pmx"

[[instance]]
name = "victim"
module = "hostile"
class = ")" + processorClass +
           R"("
kind = "processor"

[[record]]
from = "victim.audioOut"
file = "out.wav"

[[event]]
at = 0.3
to = "victim.trigger"
value = true
)";
}

// A WAV file as a reader sees it (the header's frames) and as it lies on disk (the frames
// after the header).
struct Take {
    // Both counts start at -1 and stay there when they can't be read, so an unreadable take fails
    // the comparisons below instead of passing with zeros.
    int64_t headerFrames = -1;
    int64_t fileFrames = -1;
};

Take readTake(const std::filesystem::path& wav)
{
    Take take;
    // A file that won't parse is recorded as a failure rather than thrown, so the caller's
    // remaining checks and the on-disk count still run.
    try {
        take.headerFrames = pmhost::io::readAudioFile(wav).frames;
    } catch (const std::exception& e) {
        ADD_FAILURE() << wav << " does not read back: " << e.what();
    }
    const std::string bytes = pmtest::fileText(wav);
    // The header's "data" tag is searched for only within the first 512 bytes, so the same four
    // bytes turning up later inside sample data are not taken for it. With no tag in that range,
    // fileFrames stays at -1.
    const size_t data = bytes.find("data");
    if (data != std::string::npos && data < 512)
        take.fileFrames = static_cast<int64_t>((bytes.size() - data - 8) / 4);
    return take;
}

// Every line of the event log is whole, and there is at least one.
void expectWholeLines(const std::filesystem::path& log)
{
    const std::string text = pmtest::fileText(log);
    // ASSERT stops here on an empty log, since text.back() below needs at least one character.
    ASSERT_FALSE(text.empty()) << log;
    // A final newline shows that the last line was written out whole and not cut off mid-write.
    EXPECT_EQ(text.back(), '\n') << "the log ends in the middle of a line";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("{\"sample\":", 0) == 0 && line.back() == '}') << line;
}

TEST(PlayEndings, ATakeKilledWithSigkillReadsBackUpToItsLastSecond)
{
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    const auto folder = pmtest::freshFolder("sigkill");
    const auto patch = pmtest::writePatch(folder, "take.toml", kTakePatch);
    auto pmhost = pmtest::play(folder, {patch.string(), "--server", server.name(), "--no-connect", "--record",
                                        (folder / "rec").string()});
    ASSERT_TRUE(pmtest::playing(pmhost)) << pmhost.output();
    // Killed once the header has been brought up to date and the log holds the patch's message,
    // as a run killed after a few seconds finds them (both within 2.5 s).
    ASSERT_TRUE(pmtest::recordedPast(folder / "rec" / "out1.wav", 0, 2500ms)) << "the header is refreshed as it grows";
    ASSERT_EQ(pmtest::awaitLogged(folder / "rec" / "events.jsonl", "\"bytes\":\"90 3C 64\"", 1, 2500ms).size(), 1u)
        << "the log is flushed as it grows";
    // Nothing here lets pmhost close its files, so whatever reads back is only what it had already
    // written and refreshed while running.
    pmhost.signal(SIGKILL);
    // wait reports a death by signal as the negated signal number; the crash test below treats -1
    // as a process that is still running.
    ASSERT_EQ(pmhost.wait(10s), -SIGKILL);

    const Take take = readTake(folder / "rec" / "out1.wav");
    EXPECT_GT(take.headerFrames, 0) << "the header says what was written up to its last refresh";
    EXPECT_LE(take.headerFrames, take.fileFrames);
    // At 48000 frames a second, 2 * 48000 allows up to two seconds of samples on disk beyond what
    // the last header refresh counted.
    EXPECT_LE(take.fileFrames - take.headerFrames, 2 * 48000) << "refreshed about once a second";
    expectWholeLines(folder / "rec" / "events.jsonl");
    EXPECT_THAT(pmtest::fileText(folder / "rec" / "events.jsonl"), HasSubstr("\"bytes\":\"90 3C 64\""))
        << "the log is flushed as it grows";
}

// name becomes the test's suffix and part of its folder name; reason is the text expected after ";
// " at the end of a line of pmhost's output.
struct SignalCase {
    const char* name;
    int number;
    const char* reason;
};

class PlayStopSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(PlayStopSignal, EndsTheRunCleanlyAndSaysWhich)
{
    const SignalCase& c = GetParam();
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    const auto folder = pmtest::freshFolder(std::string("signal_") + c.name);
    const auto patch = pmtest::writePatch(folder, "take.toml", kTakePatch);
    auto pmhost = pmtest::play(folder, {patch.string(), "--server", server.name(), "--no-connect", "--record",
                                        (folder / "rec").string()});
    ASSERT_TRUE(pmtest::playing(pmhost)) << pmhost.output();
    ASSERT_TRUE(pmtest::recordedPast(folder / "rec" / "out1.wav", 0)) << pmhost.output();
    pmhost.signal(c.number);
    // Each of these signals is expected to end the run with status 0, unlike SIGKILL above.
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr(std::string("; ") + c.reason + "\n"));
    const Take take = readTake(folder / "rec" / "out1.wav");
    EXPECT_EQ(take.headerFrames, pmtest::playedSamples(pmhost.output()));
    EXPECT_EQ(take.headerFrames, take.fileFrames);
    expectWholeLines(folder / "rec" / "events.jsonl");
}

// The name lambda makes the instances Signals/PlayStopSignal.EndsTheRunCleanlyAndSaysWhich/int,
// /term and /hup.
INSTANTIATE_TEST_SUITE_P(Signals, PlayStopSignal,
                         testing::Values(SignalCase{"int", SIGINT, "stopped (Ctrl-C)"},
                                         SignalCase{"term", SIGTERM, "stopped by SIGTERM"},
                                         SignalCase{"hup", SIGHUP, "stopped by SIGHUP (the terminal closed)"}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

TEST(PlayEndings, AServerThatStopsBeforeTheSecondsAskedForFailsWithTheTimeReached)
{
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    const auto folder = pmtest::freshFolder("server_stops");
    const auto patch = pmtest::writePatch(folder, "take.toml", kTakePatch);
    // "--seconds 30" gives the run a length to fall short of, and the message below quotes that
    // length.
    auto pmhost = pmtest::play(folder, {patch.string(), "--server", server.name(), "--no-connect", "--seconds",
                                        "30", "--record", (folder / "rec").string()});
    ASSERT_TRUE(pmtest::playing(pmhost)) << pmhost.output();
    ASSERT_TRUE(pmtest::recordedPast(folder / "rec" / "out1.wav", 0)) << pmhost.output();
    // The server is stopped while pmhost is still inside its 30 s run, so the ending comes from
    // the server side and not from pmhost or a signal.
    server.stop();
    ASSERT_EQ(pmhost.wait(10s), 1) << pmhost.output();
    EXPECT_THAT(pmhost.output(),
                testing::ContainsRegex("pmhost: the JACK server stopped the run at [0-9]+\\.[0-9]{3} s of the "
                                       "30\\.000 s asked for"));
    const Take take = readTake(folder / "rec" / "out1.wav");
    EXPECT_GT(take.headerFrames, 0);
    EXPECT_EQ(take.headerFrames, pmtest::playedSamples(pmhost.output()));
    EXPECT_EQ(take.headerFrames, take.fileFrames);
}

TEST(PlayEndings, AProcessorThatCrashesIsNamedAndTheTakeReadsBack)
{
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    const auto folder = pmtest::freshFolder("crash");
    const auto patch = pmtest::writePatch(folder, "crash.toml", hostilePatch("Crasher"));
    auto pmhost = pmtest::play(folder, {patch.string(), "--server", server.name(), "--no-connect", "--record",
                                        (folder / "rec").string()});
    // No trigger from outside is needed; the patch's event at 0.3 s brings on the crash, and the
    // 20 s wait leaves room for a sanitizer's report.
    const int status = pmhost.wait(20s);
    // The signal's own end, or (sanitizer builds) the sanitizer's report of it.
    EXPECT_NE(status, 0) << pmhost.output();
    EXPECT_NE(status, -1) << "still running: " << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr("pmhost: the processor \"victim\" (class \"Crasher\" of LiveHostile.pmx) "
                                           "crashed in process (SIGSEGV)\n"));
    EXPECT_THAT(pmhost.output(), HasSubstr("pmhost: the take's WAV headers now cover what was written\n"));
    // The main thread wrote every block before the one that crashed (the trigger at 0.3 s, in
    // blocks of 256), and the value the processor crashed on, before the headers were finished.
    const Take take = readTake(folder / "rec" / "out.wav");
    EXPECT_EQ(take.headerFrames, take.fileFrames) << "the crash finished the header";
    // 48000 * 3 / 10 is 14400, the frame of the trigger. The header must lie in (14144, 14400],
    // which is within the last 256-frame block before it.
    EXPECT_GT(take.headerFrames, 48000 * 3 / 10 - 256);
    EXPECT_LE(take.headerFrames, 48000 * 3 / 10);
    expectWholeLines(folder / "rec" / "events.jsonl");
    std::ifstream log(folder / "rec" / "events.jsonl");
    const std::string events((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_THAT(events, HasSubstr("\"kind\":\"value\",\"from\":\"patch\",\"to\":\"victim.trigger\",\"value\":true}"))
        << "the value the processor crashed on";
}

TEST(PlayEndings, AProcessorThatStallsIsNamedAndTheRunEndsWithOneAndTheTakeWhole)
{
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    const auto folder = pmtest::freshFolder("stall");
    const auto patch = pmtest::writePatch(folder, "stall.toml", hostilePatch("Staller"));
    auto pmhost = pmtest::play(folder, {patch.string(), "--server", server.name(), "--no-connect", "--seconds",
                                        "30", "--record", (folder / "rec").string()});
    // The 20 s wait is well above the 2 s the message says pmhost allows a processor before it
    // abandons the run.
    ASSERT_EQ(pmhost.wait(20s), 1) << pmhost.output();
    const std::string output = pmhost.output();
    EXPECT_THAT(output, testing::ContainsRegex(
                            "pmhost: the processor \"victim\" \\(class \"Staller\" of LiveHostile.pmx\\) has not "
                            "returned from process for 2 s, at 0\\.[23][0-9]{2} s of the 30\\.000 s asked for: the "
                            "run is abandoned"));
    // Abandoning the stalled run must not end through std::terminate; the message "terminate
    // called" would show that it had.
    EXPECT_THAT(output, Not(HasSubstr("terminate called")));
    const int64_t played = pmtest::playedSamples(output);
    const Take take = readTake(folder / "rec" / "out.wav");
    EXPECT_EQ(take.headerFrames, played) << output;
    EXPECT_EQ(take.headerFrames, take.fileFrames);
    // pmhost's output is expected to end a line with the take's file path.
    EXPECT_THAT(output, HasSubstr("rec/out.wav\n"));
    expectWholeLines(folder / "rec" / "events.jsonl");
    std::ifstream log(folder / "rec" / "events.jsonl");
    const std::string events((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_THAT(events, HasSubstr("\"kind\":\"value\",\"from\":\"patch\",\"to\":\"victim.trigger\",\"value\":true}"))
        << "the value the processor stalled on";
}

TEST(PlayEndings, TheXDisplayGoingAwayEndsTheRunCleanlyWithOne)
{
    pmtest::JackServer server;
    // The X server is started alongside the JACK server. Its readiness is asserted outright rather
    // than through a helper like PMTEST_REQUIRE_JACK.
    pmtest::XServer x;
    PMTEST_REQUIRE_JACK(server);
    ASSERT_TRUE(x.ready());
    const auto folder = pmtest::freshFolder("display_lost");
    // "--demo" stands in for a patch file, and the display name goes to play as a separate
    // argument; this take records to mix.wav.
    auto pmhost = pmtest::play(folder, {"--demo", "--server", server.name(), "--no-connect", "--record",
                                        (folder / "rec").string()},
                               x.name());
    ASSERT_TRUE(pmtest::playing(pmhost)) << pmhost.output();
    ASSERT_TRUE(pmtest::recordedPast(folder / "rec" / "mix.wav", 0)) << pmhost.output();
    // Stopping the X server while audio runs must end pmhost with status 1 and a message naming
    // that display.
    x.stop();
    ASSERT_EQ(pmhost.wait(10s), 1) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr("pmhost: the connection to the X display \"" + x.name() + "\" was lost at "));
    const Take take = readTake(folder / "rec" / "mix.wav");
    // Here only the header is compared with the reported sample count; there is no check of the
    // header against the on-disk frame count, unlike the other endings.
    EXPECT_EQ(take.headerFrames, pmtest::playedSamples(pmhost.output()));
    expectWholeLines(folder / "rec" / "events.jsonl");
}

} // namespace
