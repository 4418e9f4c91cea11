// pmhost play end to end: the program itself against a dummy JACK server of the test's own,
// with a virtual X display of the test's own where the patch has panels. What it plays is
// judged from what it records (the WAVs and the event log, as pmhost patch writes them).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>

#include "button_patch.h"
#include "commands/patch_command.h"
#include "demo_presses.h"
#include "session/offline_run.h"
#include "io/wav_file.h"
#include "jack_midi_sender.h"
#include "jack_server.h"
#include "patch/patch_reader.h"
#include "play_support.h"
#include "render_support.h"
#include "x_server.h"
// Xlib's macros (Bool, None, ...) last, after every header that might use those words.
#include "x_window_tools.h"

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using pmtest::fileText;
using pmtest::freshFolder;
using pmtest::kPmhost;
using pmtest::play;
using pmtest::playedSamples;
using pmtest::playing;
using pmtest::writePatch;

// Where an output carried signal: runs of non-zero samples [first, end).
using Runs = std::vector<std::pair<int64_t, int64_t>>;

Runs signalRuns(const std::filesystem::path& wav)
{
    const pmhost::io::AudioData data = pmhost::io::readAudioFile(wav);
    Runs runs;
    for (int64_t i = 0; i < data.frames; ++i) {
        if (data.samples[static_cast<size_t>(i)] == 0.0f)
            continue;
        if (!runs.empty() && runs.back().second == i)
            runs.back().second = i + 1;
        else
            runs.push_back({i, i + 1});
    }
    return runs;
}

std::vector<Runs> recordedRuns(const std::filesystem::path& folder)
{
    std::vector<Runs> runs;
    for (int o = 1; o <= 4; ++o)
        runs.push_back(signalRuns(folder / ("out" + std::to_string(o) + ".wav")));
    return runs;
}

// The sample times of the MIDI messages in an event log, with their bytes.
std::vector<std::pair<int64_t, std::string>> midiInLog(const std::filesystem::path& log)
{
    std::ifstream in(log);
    std::vector<std::pair<int64_t, std::string>> midi;
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"kind\":\"midi\"") == std::string::npos)
            continue;
        const size_t bytes = line.find("\"bytes\":\"");
        midi.emplace_back(std::stoll(line.substr(line.find(':') + 1)),
                          line.substr(bytes + 9, line.find('"', bytes + 9) - bytes - 9));
    }
    return midi;
}

// Finds the windows whose name matches `pattern` (xdotool search), waiting for them to appear.
std::vector<unsigned long> findWindows(const std::string& display, const std::string& pattern,
                                       const std::filesystem::path& folder)
{
    pmtest::ChildProcess search({"xdotool", "search", "--sync", "--name", pattern}, folder / "windows.txt",
                                {"DISPLAY=" + display});
    std::vector<unsigned long> windows;
    if (search.wait(5s) != 0) {
        ADD_FAILURE() << "no window named " << pattern << ": " << search.output();
        return windows;
    }
    std::istringstream ids(search.output());
    for (unsigned long id; ids >> id;)
        windows.push_back(id);
    return windows;
}

// A Sievelet routing a tone by the channel of the notes that come in from JACK; no panel.
constexpr const char* kRouterPatch = R"(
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

[[record]]
from = "router.audioOut2"
file = "out2.wav"

[[record]]
from = "router.audioOut3"
file = "out3.wav"

[[record]]
from = "router.audioOut4"
file = "out4.wav"

[live]
midi = ["router.midiIn"]
)";

TEST(PlayCommand, NotesFromAJackClientSwitchTheRecordedOutputsWithoutADisplay)
{
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    const auto folder = freshFolder("midi");
    const auto patch = writePatch(folder, "router.toml", kRouterPatch);
    // No --seconds: it plays until Ctrl-C.
    auto pmhost = play(folder, {patch.string(), "--server", server.name(), "--no-connect", "--record",
                                (folder / "rec").string(), "--name", "take"});
    ASSERT_TRUE(playing(pmhost)) << pmhost.output();

    // Each note three times: a server that is short of time may drop a cycle's MIDI for a
    // client that was late, and the Sievelet takes a repeated note as the same choice.
    pmtest::JackMidiSender sender(server.name());
    ASSERT_TRUE(sender.connect("take:router.midiIn"));
    for (uint8_t channel = 0; channel < 4; ++channel) {
        for (int copy = 0; copy < 3; ++copy) {
            sender.send({static_cast<uint8_t>(0x90 | channel), 0x3C, 0x64});
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(sender.sent(), 12);
    pmhost.signal(SIGINT);
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr("stopped (Ctrl-C)"));
    EXPECT_THAT(pmhost.output(), HasSubstr(" 0 heap allocations in the process callback"));
    EXPECT_THAT(pmhost.output(), testing::Not(HasSubstr("| DSP"))) << "no status line off a terminal";
    const int64_t played = playedSamples(pmhost.output());

    // The notes crossed the host at their samples, in the order sent; the first of each
    // channel switched the tone from there on.
    std::vector<std::pair<int64_t, std::string>> firsts;
    for (const auto& note : midiInLog(folder / "rec" / "events.jsonl"))
        if (firsts.empty() || firsts.back().second != note.second)
            firsts.push_back(note);
    ASSERT_EQ(firsts.size(), 4u) << testing::PrintToString(midiInLog(folder / "rec" / "events.jsonl"));
    const std::vector<std::string> notes = {"90 3C 64", "91 3C 64", "92 3C 64", "93 3C 64"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(firsts[i].second, notes[i]);
    const auto& midi = firsts;
    EXPECT_THAT(fileText(folder / "rec" / "events.jsonl"),
                HasSubstr("\"kind\":\"midi\",\"from\":\"take:router.midiIn\",\"to\":\"router.midiIn\""))
        << "MIDI from the port is logged as coming from it";
    const auto runs = recordedRuns(folder / "rec");
    // Before any note the first output carries the tone; the note on channel 1 keeps it there.
    ASSERT_EQ(runs[0].size(), 1u);
    EXPECT_EQ(runs[0][0].first, 0);
    EXPECT_EQ(runs[0][0].second, midi[1].first) << "out1 stops where the note on channel 2 arrives";
    for (size_t o = 1; o < 4; ++o) {
        ASSERT_EQ(runs[o].size(), 1u) << "out" << o + 1;
        EXPECT_EQ(runs[o][0].first, midi[o].first) << "out" << o + 1;
    }
    EXPECT_EQ(runs[1][0].second, midi[2].first);
    EXPECT_EQ(runs[2][0].second, midi[3].first);
    EXPECT_EQ(runs[3][0].second, played) << "the recording ends where the run did";
}

// The samples at which a panel pin's bool values crossed one connection of the host, with the values.
std::vector<std::pair<int64_t, bool>> boolsInLog(const std::filesystem::path& log, const std::string& from,
                                                const std::string& to)
{
    std::ifstream in(log);
    std::vector<std::pair<int64_t, bool>> values;
    const std::string key = "\"from\":\"" + from + "\",\"to\":\"" + to + "\"";
    for (std::string line; std::getline(in, line);)
        if (line.find(key) != std::string::npos && line.find("\"kind\":\"value\"") != std::string::npos)
            values.emplace_back(std::stoll(line.substr(line.find(':') + 1)),
                                line.find("\"value\":true") != std::string::npos);
    return values;
}

// The demo's recorded files: the mix and the four routes.
const char* const kDemoFiles[] = {"mix.wav", "route1_dry.wav", "route2_lowpass.wav", "route3_bandpass.wav",
                                  "route4_echo.wav"};

// The demo played with the pointer: a key pressed, the Quadrel panel pressed to step the route,
// the key pressed again. Whatever the exact times of the presses, the offline engine given the
// same timed events (the demo's, and the presses at the samples they reached the processors)
// gives the same files, sample for sample, and the same notes.
TEST(PlayCommand, TheDemoPlayedWithThePointerPlaysWhatTheOfflineEngineGivesForTheSameEvents)
{
    pmtest::JackServer server;
    pmtest::XServer x;
    PMTEST_REQUIRE_JACK(server);
    ASSERT_TRUE(x.ready());
    const auto folder = freshFolder("demo");
    auto pmhost = play(folder, {"--demo", "--server", server.name(), "--no-connect", "--record",
                                (folder / "live").string()},
                       x.name());
    ASSERT_TRUE(playing(pmhost)) << pmhost.output();
    // The key C4, the route button, C4 again, each a short press.
    const auto press = [&](const char* window, const char* cx, const char* cy) {
        return pmtest::xdotool(x.name(), {"search", "--sync", "--name", window, "mousemove", "--window", "%1", cx, cy,
                                          "sleep", "0.05", "mousedown", "1", "sleep", "0.15", "mouseup", "1", "sleep",
                                          "0.1"});
    };
    ASSERT_TRUE(press("^keyC ", "35", "35"));
    ASSERT_TRUE(press("^next ", "80", "30"));
    ASSERT_TRUE(press("^keyC ", "35", "35"));
    // The last release has reached the log.
    for (auto end = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < end &&
         boolsInLog(folder / "live" / "events.jsonl", "keyC.pressed", "noteC.noteGate").size() < 4;)
        std::this_thread::sleep_for(20ms);
    pmhost.signal(SIGINT);
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr(" 0 heap allocations in the process callback"));
    const int64_t played = playedSamples(pmhost.output());
    const auto keyPresses = boolsInLog(folder / "live" / "events.jsonl", "keyC.pressed", "noteC.noteGate");
    const auto routePresses = boolsInLog(folder / "live" / "events.jsonl", "next.pressed", "step.advance");
    ASSERT_EQ(keyPresses.size(), 4u) << "two presses and releases of the key";
    ASSERT_EQ(routePresses.size(), 2u) << "one press and release of the route button";

    // The offline run of the demo with those presses instead of its script's, in blocks of the
    // server's size.
    pmhost::Patch demo = pmhost::demoPatch("modules", pmhost::routesPatchText());
    demo.settings.blockSize = 256;
    std::erase_if(demo.actions, [](const pmhost::PanelAction& a) { return a.scripted; });
    pmtest::addPresses(demo, keyPresses, "keyC", 35, 35);
    pmtest::addPresses(demo, routePresses, "next", 80, 30);
    pmtest::sortActions(demo);
    pmhost::OfflineOptions offline;
    offline.outputFolder = folder / "offline";
    offline.seconds = static_cast<double>(played) / 48000;
    pmhost::runOffline(demo, offline);

    EXPECT_EQ(midiInLog(folder / "live" / "events.jsonl"), midiInLog(folder / "offline" / "events.jsonl"));
    for (const char* file : kDemoFiles)
        EXPECT_EQ(fileText(folder / "live" / file), fileText(folder / "offline" / file)) << file << " differs";

    // The first note went down the dry route, the second (after the route press) the low-pass:
    // unless a press reached the run with its release in the same block (a window system that
    // stalled on a loaded machine hands both over at once), so the note ended as it began.
    const auto heard = [&](size_t press) { return keyPresses[press + 1].first - keyPresses[press].first >= 256; };
    if (!heard(0) || !heard(2))
        GTEST_SKIP() << "a key's press and release arrived in one block: the notes were silent on every route";
    EXPECT_FALSE(signalRuns(folder / "live" / "route1_dry.wav").empty());
    EXPECT_FALSE(signalRuns(folder / "live" / "route2_lowpass.wav").empty());
}

using pmtest::kButtonPatch;

// A press held on the panel's window: the note goes through the processor to the Sievelet, the
// processor lights the panel, and the window, read back from the X server, shows it.
TEST(PlayCommand, APressOnThePanelWindowPlaysANoteAndTheProcessorLightsThePanel)
{
    pmtest::JackServer server;
    pmtest::XServer x;
    PMTEST_REQUIRE_JACK(server);
    ASSERT_TRUE(x.ready());
    const auto folder = freshFolder("press");
    const auto patch = writePatch(folder, "button.toml", kButtonPatch);
    auto pmhost = play(folder, {patch.string(), "--server", server.name(), "--seconds", "3", "--no-connect", "--record",
                                (folder / "rec").string()},
                       x.name());
    ASSERT_TRUE(playing(pmhost)) << pmhost.output();

    // The window's id, then a press held on it.
    const auto windows = findWindows(x.name(), "^button ", folder);
    ASSERT_EQ(windows.size(), 1u);
    const unsigned long window = windows[0];
    ASSERT_TRUE(pmtest::xdotool(x.name(), {"mousemove", "--window", std::to_string(window), "50", "30", "mousedown", "1"}));
    std::unique_ptr<pmhost::CairoContext> picture;
    for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;) {
        picture = pmtest::captureWindow(x.name(), window);
        if (!picture || picture->pixel(50, 45).r == 0xFF)
            break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(picture) << "the window went away";
    picture->writePng(folder / "orbelle_pressed_live.png");
    pmtest::keepPng(*picture, "live_play_orbelle_pressed");
    EXPECT_THAT(picture->pixel(50, 45), pmtest::IsOpaqueNear(0xFF, 0xC0, 0x40, 2));
    EXPECT_THAT(picture->pixel(2, 2), pmtest::IsOpaqueNear(0xEC, 0xEC, 0xEC, 1));
    ASSERT_TRUE(pmtest::xdotool(x.name(), {"mouseup", "1"}));
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();

    std::ifstream in(folder / "rec" / "events.jsonl");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(log, HasSubstr("\"from\":\"button.pressed\",\"to\":\"gate.noteGate\",\"value\":true"));
    EXPECT_THAT(log, HasSubstr("\"from\":\"gate.mirrorOut\",\"to\":\"button.lit\",\"value\":true"));
    const auto midi = midiInLog(folder / "rec" / "events.jsonl");
    ASSERT_EQ(midi.size(), 2u) << "a note-on and its note-off";
    EXPECT_EQ(midi[0].second, "91 3C 64");
    EXPECT_EQ(midi[1].second.substr(0, 2), "81");
    // The note moved the tone to the second output at its sample.
    const Runs out2 = signalRuns(folder / "rec" / "out2.wav");
    ASSERT_EQ(out2.size(), 1u);
    EXPECT_EQ(out2[0].first, midi[0].first);
}

// Closing the panel windows one by one: the run ends with the last, cleanly.
TEST(PlayCommand, ClosingTheLastPanelWindowEndsTheRun)
{
    pmtest::JackServer server;
    pmtest::XServer x;
    PMTEST_REQUIRE_JACK(server);
    ASSERT_TRUE(x.ready());
    const auto folder = freshFolder("close");
    auto pmhost = play(folder, {"--demo", "--server", server.name(), "--no-connect"}, x.name());
    ASSERT_TRUE(playing(pmhost)) << pmhost.output();
    const auto windows = findWindows(x.name(), "pmhost play$", folder);
    ASSERT_EQ(windows.size(), 7u) << "four keys, the route button, the fader and the meter";
    for (size_t w = 0; w + 1 < windows.size(); ++w)
        pmtest::closeWindow(x.name(), windows[w]);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(pmhost.running()) << "one window is still open";
    pmtest::closeWindow(x.name(), windows.back());
    ASSERT_EQ(pmhost.wait(20s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr("the last panel window was closed"));
}

// On a terminal (a pseudo-terminal of `script`'s), the status line shows the server's figures,
// the patch's load, xruns and queue drops; off a terminal there is none.
TEST(PlayCommand, AStatusLineOnATerminalOnly)
{
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    const auto folder = freshFolder("status");
    const auto patch = writePatch(folder, "router.toml", kRouterPatch);
    const std::string command = std::filesystem::absolute(kPmhost).string() + " play " + patch.string() +
                                " --server " + server.name() + " --seconds 1 --no-connect";
    pmtest::ChildProcess onTerminal({"script", "-qec", command, "/dev/null"}, folder / "terminal.log");
    ASSERT_EQ(onTerminal.wait(10s), 0) << onTerminal.output();
    EXPECT_THAT(onTerminal.output(),
                testing::ContainsRegex("48000 Hz, 256 frames \\| DSP [0-9.]+% \\(peak [0-9.]+%, server [0-9.]+%\\) "
                                       "\\| xruns [0-9]+ \\| queue drops 0 \\| [0-9.]+ s"));

    auto offTerminal = play(folder, {patch.string(), "--server", server.name(), "--seconds", "1", "--no-connect"});
    ASSERT_EQ(offTerminal.wait(10s), 0) << offTerminal.output();
    EXPECT_THAT(offTerminal.output(), testing::Not(HasSubstr("| DSP")));
}

TEST(PlayCommand, AFileAtAnotherRateThanTheServersPlaysConvertedOnlyWhenItsInputAllowsIt)
{
    pmtest::JackServer server;  // 48 kHz
    PMTEST_REQUIRE_JACK(server);
    const auto folder = freshFolder("resample");
    // One second of a 1 kHz tone at 44.1 kHz through a Gain (0.5), in a patch at the file's rate.
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * double(i) / 44100));
    pmhost::io::WavWriter writer(folder / "tone44k.wav", 44100, 1);
    writer.write(tone.data(), int64_t(tone.size()));
    writer.close();
    for (const char* extension : {".pmx", ".xml"})
        std::filesystem::copy_file(std::string("examples/Gain") + extension, folder / (std::string("Gain") + extension));
    const auto patchFile = [&](const std::string& name, const std::string& resample) {
        std::ofstream(folder / name) << "[settings]\nrate = 44100\n[modules]\ngain = \"Gain.pmx\"\n"
                                     << "[[instance]]\nname = \"g\"\nmodule = \"gain\"\nkind = \"processor\"\n"
                                     << "[[input]]\nto = \"g.audioIn\"\nfile = \"tone44k.wav\"\n" << resample
                                     << "[[record]]\nfrom = \"g.audioOut\"\nfile = \"out.wav\"\n";
        return (folder / name).string();
    };

    auto refused = play(folder, {patchFile("refused.toml", ""), "--server", server.name(), "--seconds", "1", "--no-connect"});
    EXPECT_EQ(refused.wait(10s), 1) << refused.output();
    EXPECT_THAT(refused.output(),
                HasSubstr("tone44k.wav is at 44100 Hz, the JACK server runs at 48000 Hz: set resample = true"));

    auto converted = play(folder, {patchFile("converted.toml", "resample = true\n"), "--server", server.name(),
                                   "--seconds", "0.5", "--no-connect", "--record", (folder / "take").string()});
    ASSERT_EQ(converted.wait(20s), 0) << converted.output();
    const pmhost::io::AudioData take = pmhost::io::readAudioFile(folder / "take" / "out.wav");
    ASSERT_EQ(take.frames, 24000);
    // The tone's rising zero crossings, away from the ends: 1000 Hz at the server's rate.
    double first = -1;
    double last = -1;
    int crossings = 0;
    float peak = 0;
    for (size_t i = 4800; i < 19200; ++i) {
        const float a = take.samples[i - 1];
        const float b = take.samples[i];
        peak = std::max(peak, std::abs(b));
        if (!(a < 0 && b >= 0))
            continue;
        last = double(i - 1) + double(a) / (double(a) - double(b));
        if (first < 0)
            first = last;
        ++crossings;
    }
    ASSERT_GT(crossings, 2);
    EXPECT_NEAR(1200 * std::log2((crossings - 1) / (last - first) * 48000 / 1000), 0, 1e-4);
    EXPECT_NEAR(peak, 0.25f, 1e-3f);
}

// Without windows (and without a display), the demo's panel scripts run as they do offline:
// the presses reach the processors and the snapshots are taken into the record folder.
TEST(PlayCommand, WithoutWindowsThePanelScriptsRunAndSnapshotsAreTaken)
{
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    const auto folder = freshFolder("headless");
    auto pmhost = play(folder, {"--demo", "--no-windows", "--server", server.name(), "--no-connect", "--seconds",
                                "1", "--record", (folder / "rec").string()});
    ASSERT_EQ(pmhost.wait(20s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr("panels without windows: their scripts run\n"));
    // The script's first press of the C key (at 0.1 s) and its release (0.3 s), in order and
    // never before their times (the main thread runs a step when it sees the run past it).
    const auto presses = boolsInLog(folder / "rec" / "events.jsonl", "keyC.pressed", "noteC.noteGate");
    ASSERT_GE(presses.size(), 2u);
    EXPECT_TRUE(presses[0].second);
    EXPECT_GE(presses[0].first, 4800);
    EXPECT_FALSE(presses[1].second);
    EXPECT_GE(presses[1].first, std::max<int64_t>(presses[0].first, 14400));
    for (const char* png : {"keyC_idle.png", "next_idle.png"}) {
        EXPECT_GT(std::filesystem::file_size(folder / "rec" / png), 100u) << png;
        EXPECT_THAT(pmhost.output(), HasSubstr(png));
    }
}

// What a window manager reads off a panel window: its class, the process and a UTF-8 title.
TEST(PlayCommand, PanelWindowsCarryTheirClassProcessAndUtf8Title)
{
    pmtest::JackServer server;
    pmtest::XServer x;
    PMTEST_REQUIRE_JACK(server);
    ASSERT_TRUE(x.ready());
    const auto folder = freshFolder("window_properties");
    std::string text = kButtonPatch;
    for (size_t at; (at = text.find("\"button\"")) != std::string::npos;)
        text.replace(at, 8, "\"kn\xC3\xB6pf\"");
    const auto patch = writePatch(folder, "button.toml", text);
    auto pmhost = play(folder, {patch.string(), "--server", server.name(), "--no-connect", "--name", "studio"},
                       x.name());
    ASSERT_TRUE(playing(pmhost)) << pmhost.output();
    const auto windows = findWindows(x.name(), "studio play$", folder);
    ASSERT_EQ(windows.size(), 1u);

    Display* display = XOpenDisplay(x.name().c_str());
    ASSERT_NE(display, nullptr);
    const auto property = [&](const char* name) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string bytes;
        if (XGetWindowProperty(display, windows[0], XInternAtom(display, name, False), 0, 1024, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success && data) {
            bytes.assign(reinterpret_cast<const char*>(data), count * static_cast<unsigned long>(format / 8));
            if (format == 32) // longs, as Xlib hands them over
                bytes = std::to_string(*reinterpret_cast<const long*>(data));
            XFree(data);
        }
        return bytes;
    };
    EXPECT_EQ(property("WM_CLASS"), std::string("studio\0pmhost\0", 14));
    EXPECT_EQ(property("_NET_WM_PID"), std::to_string(pmhost.pid()));
    EXPECT_EQ(property("_NET_WM_NAME"), "kn\xC3\xB6pf (Orbelle) - studio play");
    EXPECT_FALSE(property("WM_CLIENT_MACHINE").empty());
    XCloseDisplay(display);
    pmhost.signal(SIGINT);
    EXPECT_EQ(pmhost.wait(10s), 0) << pmhost.output();
}

// A server that changes its block size while the patch plays: the run goes on, and the
// summary gives the size it ended with.
TEST(PlayCommand, TheSummaryGivesTheBlockSizeAfterTheServerChangedIt)
{
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    const auto folder = freshFolder("block_size");
    const auto patch = writePatch(folder, "router.toml", kRouterPatch);
    auto pmhost = play(folder, {patch.string(), "--server", server.name(), "--no-connect"});
    ASSERT_TRUE(playing(pmhost)) << pmhost.output();
    // Larger than the engine's blocks, then smaller: the summary gives the last.
    for (const char* size : {"512", "128"}) {
        pmtest::ChildProcess resize({"jack_bufsize", size}, folder / "jack_bufsize.log",
                                    {"JACK_DEFAULT_SERVER=" + server.name()});
        ASSERT_EQ(resize.wait(10s), 0) << resize.output();
        std::this_thread::sleep_for(200ms);
    }
    pmhost.signal(SIGINT);
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr(" Hz in blocks of 128 (256 at the start: the server changed it); "));
    EXPECT_THAT(pmhost.output(), HasSubstr(" 0 heap allocations in the process callback"));
}

// Without --server the run opens the server $JACK_DEFAULT_SERVER names and says that name, both
// when it plays there and when no such server runs.
TEST(PlayCommand, TheServerNamedByTheEnvironmentIsCalledByItsName)
{
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    const auto folder = freshFolder("default_server");
    const auto patch = writePatch(folder, "router.toml", kRouterPatch);
    pmtest::ChildProcess pmhost({kPmhost.string(), "play", patch.string(), "--no-connect", "--seconds", "0.2"},
                                folder / "pmhost.log", {"JACK_DEFAULT_SERVER=" + server.name(), "DISPLAY="});
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr("the JACK server \"" + server.name() + "\" as "));

    const std::string unknown = "pmtest-nothing-" + std::to_string(getpid());
    pmtest::ChildProcess missing({kPmhost.string(), "play", patch.string(), "--seconds", "0.2"},
                                 folder / "missing.log", {"JACK_DEFAULT_SERVER=" + unknown, "DISPLAY="});
    ASSERT_EQ(missing.wait(10s), 1) << missing.output();
    EXPECT_THAT(missing.output(), HasSubstr("cannot reach the JACK server \"" + unknown + "\": no such server"));
}

// The help says all that the command does, to the end of its last sentence.
TEST(PlayCommand, HelpNamesEveryOptionAndEveryEnding)
{
    const auto folder = freshFolder("help");
    pmtest::ChildProcess help({kPmhost.string(), "play", "--help"}, folder / "help.txt");
    ASSERT_EQ(help.wait(10s), 0);
    const std::string text = help.output();
    for (const char* words : {"--seconds", "--record", "--no-connect", "--server", "--name", "--no-windows",
                              "--modules", "exit status 0 on Ctrl-C", "exit status 1 when the server stops",
                              "stays readable however the run ends.\n"})
        EXPECT_THAT(text, HasSubstr(words));
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;  // after "play"; PATCH is replaced by the patch file
    std::string patch;              // the patch's text, if any
    bool withServer;
    std::string message;
};

class PlayFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PlayFailure, SaysWhatIsMissingAndExitsWithOne)
{
    const FailureCase& c = GetParam();
    std::optional<pmtest::JackServer> server;
    if (c.withServer) {
        server.emplace();
        PMTEST_REQUIRE_JACK(*server);
    }
    const auto folder = freshFolder(c.name);
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        if (a == "PATCH")
            args.push_back(writePatch(folder, "patch.toml", c.patch).string());
        else if (a == "SERVER")
            args.push_back(server ? server->name() : "pmtest-nothing-" + std::to_string(getpid()));
        else
            args.push_back(a);
    }
    auto pmhost = play(folder, args);
    EXPECT_EQ(pmhost.wait(10s), 1) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr(c.message));
}

std::string withoutLiveOutputs()
{
    std::string text = kRouterPatch;
    for (size_t at; (at = text.find("[[record]]")) != std::string::npos;)
        text.erase(at, text.find(".wav\"", at) + 6 - at);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayFailure,
    testing::Values(
        FailureCase{"no_server", {"PATCH", "--server", "SERVER", "--seconds", "1"}, kRouterPatch, false,
                    "no such server is running"},
        FailureCase{"no_output", {"PATCH", "--server", "SERVER", "--seconds", "1"}, withoutLiveOutputs(), true,
                    "the patch has no live output"},
        FailureCase{"no_display", {"--demo", "--server", "SERVER", "--seconds", "1"}, "", true,
                    "no X display to show the panels on: DISPLAY is not set"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
