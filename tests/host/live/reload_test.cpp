// Reloading a rebuilt module while pmhost play runs, against a dummy JACK server (and a virtual X
// display where the patch has panels) of the test's own: the test's DC source "rebuilt" with
// another constant by copying its other variant over the module file, as a build rewrites it.
// Judged from the take: the recorded output and the event log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "growing_take.h"
#include "io/wav_file.h"
#include "jack_server.h"
#include "render_support.h"
#include "x_server.h"
// Xlib's macros last.
#include "x_window_tools.h"

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

std::filesystem::path freshFolder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path("live_reload") / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Waits until pmhost's output holds `text`.
bool said(pmtest::ChildProcess& p, const std::string& text, std::chrono::milliseconds limit = 10s)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (p.output().find(text) != std::string::npos)
            return true;
        if (!p.running())
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

std::string fileText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> logLines(const std::filesystem::path& log, const std::string& part)
{
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// Where a recording holds one value, then another: runs of equal samples [first, end).
std::vector<std::pair<int64_t, float>> levels(const pmhost::io::AudioData& data)
{
    std::vector<std::pair<int64_t, float>> runs;
    for (int64_t i = 0; i < data.frames; ++i) {
        const float v = data.samples[static_cast<size_t>(i)];
        if (runs.empty() || runs.back().second != v)
            runs.emplace_back(i, v);
    }
    return runs;
}

constexpr const char* kDcPatch = R"(
[modules]
dc = "Dc.pmx"

[[instance]]
name = "dc"
module = "dc"
kind = "processor"

[[record]]
from = "dc.audioOut"
file = "out.wav"

[[event]]
at = 0
to = "dc.gain"
value = 0.5

[[event]]
at = 0
to = "dc.offset"
value = 2

[[event]]
at = 0
to = "dc.label"
value = "abc"
)";

// The take changes at one block boundary from what the old build plays to what the new one
// plays with the same pin values; the audio thread allocated nothing; a file that is not a
// module is refused and the new build plays on.
TEST(Reload, ARebuiltModuleTakesOverAtABlockBoundaryWithItsPinValuesAndABrokenOneIsRefused)
{
    pmtest::JackServer server;
    ASSERT_TRUE(server.ready());
    const auto folder = freshFolder("dc");
    std::ofstream(folder / "dc.toml") << kDcPatch;
    std::filesystem::copy_file("reload_modules/DcLow.pmx", folder / "Dc.pmx");
    std::filesystem::copy_file("reload_modules/DcLow.xml", folder / "Dc.xml");
    pmtest::ChildProcess pmhost({"host/pmhost", "play", (folder / "dc.toml").string(), "--server", server.name(),
                                 "--no-connect", "--record", (folder / "rec").string()},
                                folder / "pmhost.log");
    ASSERT_TRUE(said(pmhost, "stops.\n")) << pmhost.output();
    // The old build has played (and been recorded) for a block or more.
    const auto take = folder / "rec" / "out.wav";
    ASSERT_TRUE(pmtest::recordedPast(take, 256)) << pmhost.output();

    // The rebuild: the other variant written over the module file in place.
    std::filesystem::copy_file("reload_modules/DcHigh.pmx", folder / "Dc.pmx",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(said(pmhost, "module \"dc\" reloaded from ")) << pmhost.output();
    // The new build plays: the swap has reached the audio thread and its log.
    const auto swaps = pmtest::awaitLogged(folder / "rec" / "events.jsonl", "\"kind\":\"reload\"", 1);
    ASSERT_EQ(swaps.size(), 1u) << pmhost.output();
    const int64_t swap = std::stoll(swaps[0].substr(swaps[0].find(':') + 1));
    // A broken build: not a library at all.
    std::ofstream(folder / "Dc.pmx", std::ios::trunc) << "half a module";
    ASSERT_TRUE(said(pmhost, "not reloaded, the old build plays on: ")) << pmhost.output();
    // Half a second of the new build recorded past the swap, and a block more past the refusal.
    const int64_t refused = pmtest::recordedFrames(take);
    ASSERT_TRUE(pmtest::recordedPast(take, std::max<int64_t>(swap + 48000 / 2, refused) + 256)) << pmhost.output();
    pmhost.signal(SIGINT);
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    const std::string output = pmhost.output();
    EXPECT_THAT(output, HasSubstr("module \"dc\" (" + (folder / "Dc.pmx").string() + ") not reloaded"));
    EXPECT_THAT(output, testing::Not(HasSubstr("pmhost-play-"))) << "reports name the user's files, not the copies";
    EXPECT_THAT(output, HasSubstr(" 0 heap allocations in the process callback"));
    EXPECT_THAT(output, HasSubstr("1 modules reloaded after a rebuild, 1 rebuilds refused"));

    // The swap is in the log at a block boundary (the server's blocks hold 256 frames), with
    // every value the old processor held given to the new one there.
    const auto log = folder / "rec" / "events.jsonl";
    const auto reloads = logLines(log, "\"kind\":\"reload\"");
    ASSERT_EQ(reloads.size(), 1u) << fileText(log);
    const int64_t at = std::stoll(reloads[0].substr(reloads[0].find(':') + 1));
    EXPECT_GT(at, 0);
    EXPECT_EQ(at % 256, 0) << reloads[0];
    EXPECT_THAT(reloads[0], HasSubstr("\"module\":\"dc\""));
    const std::string sample = "{\"sample\":" + std::to_string(at) + ",\"kind\":\"value\",\"from\":\"reload\",";
    EXPECT_EQ(logLines(log, "\"from\":\"reload\""),
              (std::vector<std::string>{sample + "\"to\":\"dc.gain\",\"value\":0.5}",
                                        sample + "\"to\":\"dc.enabled\",\"value\":true}",
                                        sample + "\"to\":\"dc.offset\",\"value\":2}",
                                        sample + "\"to\":\"dc.label\",\"value\":\"abc\"}"}));

    // The take: the old build's level up to the swap, the new one's from it to the end, each
    // with gain 0.5, offset 2 and a label of 3 code units.
    const pmhost::io::AudioData recorded = pmhost::io::readAudioFile(take);
    const auto runs = levels(recorded);
    ASSERT_EQ(runs.size(), 2u) << testing::PrintToString(runs);
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_FLOAT_EQ(runs[0].second, 0.25f * 0.5f + 2.0f / 16.0f + 3.0f / 1000.0f);
    EXPECT_EQ(runs[1].first, at);
    EXPECT_FLOAT_EQ(runs[1].second, 0.5f * 0.5f + 2.0f / 16.0f + 3.0f / 1000.0f);
    EXPECT_GT(recorded.frames, at + 48000 / 2) << "the new build played on after the broken file";
}

// A linker that leaves the module file empty for two seconds before writing it: the run waits
// for the finished file and reloads it once, with nothing refused on the way.
TEST(Reload, ARebuildThatLeavesTheFileEmptyForAWhileReloadsOnceItIsWritten)
{
    pmtest::JackServer server;
    ASSERT_TRUE(server.ready());
    const auto folder = freshFolder("slow_link");
    std::ofstream(folder / "dc.toml") << kDcPatch;
    std::filesystem::copy_file("reload_modules/DcLow.pmx", folder / "Dc.pmx");
    std::filesystem::copy_file("reload_modules/DcLow.xml", folder / "Dc.xml");
    pmtest::ChildProcess pmhost({"host/pmhost", "play", (folder / "dc.toml").string(), "--server", server.name(),
                                 "--no-connect", "--record", (folder / "rec").string()},
                                folder / "pmhost.log");
    ASSERT_TRUE(said(pmhost, "stops.\n")) << pmhost.output();

    std::ofstream(folder / "Dc.pmx", std::ios::trunc).close();
    // The empty file is what a slow link shows for this long; the run must say nothing.
    EXPECT_FALSE(said(pmhost, "not reloaded", 2s)) << pmhost.output();
    std::filesystem::copy_file("reload_modules/DcHigh.pmx", folder / "Dc.pmx",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(said(pmhost, "module \"dc\" reloaded from ")) << pmhost.output();
    pmhost.signal(SIGINT);
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), testing::Not(HasSubstr("not reloaded")));
    EXPECT_THAT(pmhost.output(), HasSubstr("1 modules reloaded after a rebuild, 0 rebuilds refused"));
    EXPECT_EQ(logLines(folder / "rec" / "events.jsonl", "\"kind\":\"reload\"").size(), 1u);
    const auto runs = levels(pmhost::io::readAudioFile(folder / "rec" / "out.wav"));
    ASSERT_EQ(runs.size(), 2u) << testing::PrintToString(runs);
    EXPECT_FLOAT_EQ(runs[1].second, 0.5f * 0.5f + 2.0f / 16.0f + 3.0f / 1000.0f) << "the new build plays";
}

// The same rebuild of a module played with --no-watch changes nothing.
TEST(Reload, WithoutWatchingTheRunPlaysTheBuildItStartedWith)
{
    pmtest::JackServer server;
    ASSERT_TRUE(server.ready());
    const auto folder = freshFolder("no_watch");
    std::ofstream(folder / "dc.toml") << kDcPatch;
    std::filesystem::copy_file("reload_modules/DcLow.pmx", folder / "Dc.pmx");
    std::filesystem::copy_file("reload_modules/DcLow.xml", folder / "Dc.xml");
    pmtest::ChildProcess pmhost({"host/pmhost", "play", (folder / "dc.toml").string(), "--server", server.name(),
                                 "--no-connect", "--no-watch", "--seconds", "1", "--record",
                                 (folder / "rec").string()},
                                folder / "pmhost.log");
    ASSERT_TRUE(said(pmhost, "stops.\n")) << pmhost.output();
    // Replaced the way a linker does it: a new file under the old name.
    std::filesystem::copy_file("reload_modules/DcHigh.pmx", folder / "New.pmx");
    std::filesystem::rename(folder / "New.pmx", folder / "Dc.pmx");
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), testing::Not(HasSubstr("reloaded")));
    const auto runs = levels(pmhost::io::readAudioFile(folder / "rec" / "out.wav"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FLOAT_EQ(runs[0].second, 0.25f * 0.5f + 2.0f / 16.0f + 3.0f / 1000.0f);
}

// An Orbelle panel and its processor, the processor's notes steering a Sievelet (as in the
// play tests): the Orbelle module rebuilt while it plays.
constexpr const char* kButtonPatch = R"(
connections = ["gate.midiOut -> router.midiIn"]

[modules]
orbelle = "Orbelle.pmx"
sievelet = "Sievelet.pmx"

[[instance]]
name = "button"
module = "orbelle"
kind = "panel"
size = [100, 60]

[[instance]]
name = "gate"
module = "orbelle"
kind = "processor"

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

[[record]]
from = "router.audioOut2"
file = "out2.wav"

[[event]]
at = 0
to = "gate.midiChannel"
value = 2
)";

// After the reload the panel is the new build's, in the same window: a press on it plays a note
// through the new processor (on the channel the old one was given) and the processor lights it.
TEST(Reload, APanelIsOpenedAgainInItsWindowAndPlaysTheNewProcessor)
{
    pmtest::JackServer server;
    pmtest::XServer x;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(x.ready());
    const auto folder = freshFolder("panel");
    std::ofstream(folder / "button.toml") << kButtonPatch;
    for (const char* module : {"Orbelle", "Sievelet"})
        for (const char* extension : {".pmx", ".xml"})
            std::filesystem::copy_file(std::string("modules/") + module + extension,
                                       folder / (std::string(module) + extension));
    pmtest::ChildProcess pmhost({"host/pmhost", "play", (folder / "button.toml").string(), "--server", server.name(),
                                 "--no-connect", "--record", (folder / "rec").string()},
                                folder / "pmhost.log", {"DISPLAY=" + x.name()});
    ASSERT_TRUE(said(pmhost, "stops.\n")) << pmhost.output();
    pmtest::ChildProcess search({"xdotool", "search", "--sync", "--name", "^button "}, folder / "windows.txt",
                                {"DISPLAY=" + x.name()});
    ASSERT_EQ(search.wait(5s), 0) << search.output();
    const unsigned long window = std::stoul(search.output());

    // The same build written again: a rebuild that changed nothing is still a new library.
    std::filesystem::copy_file("modules/Orbelle.pmx", folder / "Orbelle.pmx",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::last_write_time(folder / "Orbelle.pmx", std::filesystem::file_time_type::clock::now());
    ASSERT_TRUE(said(pmhost, "module \"orbelle\" reloaded from ")) << pmhost.output();

    ASSERT_TRUE(pmtest::xdotool(x.name(), {"mousemove", "--window", std::to_string(window), "50", "30", "mousedown", "1"}));
    std::unique_ptr<pmhost::CairoContext> picture;
    for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;) {
        picture = pmtest::captureWindow(x.name(), window);
        if (!picture || picture->pixel(50, 45).r == 0xFF)
            break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(picture) << "the window went away";
    EXPECT_THAT(picture->pixel(50, 45), pmtest::IsOpaqueNear(0xFF, 0xC0, 0x40, 2)) << "lit by the new processor";
    ASSERT_TRUE(pmtest::xdotool(x.name(), {"mouseup", "1"}));
    // The release's note reaches the log.
    const auto log = folder / "rec" / "events.jsonl";
    EXPECT_EQ(pmtest::awaitLogged(log, "\"kind\":\"midi\"", 2).size(), 2u) << fileText(log);
    pmhost.signal(SIGINT);
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr(" 0 heap allocations in the process callback"));

    const auto reloads = logLines(log, "\"kind\":\"reload\"");
    ASSERT_EQ(reloads.size(), 1u);
    const int64_t at = std::stoll(reloads[0].substr(reloads[0].find(':') + 1));
    EXPECT_THAT(logLines(log, "\"from\":\"reload\",\"to\":\"gate.midiChannel\""),
                testing::ElementsAre(HasSubstr("\"value\":2")));
    const auto notes = logLines(log, "\"kind\":\"midi\"");
    ASSERT_EQ(notes.size(), 2u) << fileText(log);
    EXPECT_THAT(notes[0], HasSubstr("\"bytes\":\"91 3C 64\"")) << "the channel the old processor was given";
    EXPECT_GT(std::stoll(notes[0].substr(notes[0].find(':') + 1)), at);
    EXPECT_THAT(fileText(log), HasSubstr("\"from\":\"gate.mirrorOut\",\"to\":\"button.lit\",\"value\":true"));
}

} // namespace
