// pmhost play --controls end to end: a module without a panel (the test's DC source), its pins
// played through the control window by xdotool, against a dummy JACK server and a virtual X
// display of the test's own. What reached the processor is judged from the take: the event log
// and the recorded output.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "growing_take.h"
#include "io/wav_file.h"
#include "jack_server.h"
#include "commands/patch_command.h"
#include "patch/patch_reader.h"
#include "windows/control_surface.h"
#include "windows/control_layout.h"
#include "render_support.h"
#include "x_server.h"
// Xlib's macros last.
#include "x_window_tools.h"

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// The patch every test here starts from: one processor instance named dc, whose audio output is
// recorded to out.wav. The state test appends [[event]] tables to this same text, so the
// hand-written patch differs from it only by those events.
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
)";

// Gives each test its own folder under live_controls, holding the patch and the module files.
// DcLow.pmx and DcLow.xml are copied under the names Dc.pmx and Dc.xml, the file the [modules]
// table names. Returns the patch's path, whose parent is that folder.
std::filesystem::path dcPatch(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path("live_controls") / name;
    // copy_file with default options fails when the target exists, so a second run would throw
    // without this. It also drops a previous run's rec folder and state file, which the later
    // checks would otherwise read.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "dc.toml") << kDcPatch;
    std::filesystem::copy_file("reload_modules/DcLow.pmx", folder / "Dc.pmx");
    std::filesystem::copy_file("reload_modules/DcLow.xml", folder / "Dc.xml");
    return folder / "dc.toml";
}

// Polls the child's output every 5 ms for up to 10 s until the line ending "stops." appears. It
// returns false if the process exits first or the time runs out, so a host that dies at start
// fails the test at once rather than after the timeout.
bool playing(pmtest::ChildProcess& p)
{
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        if (p.output().find("stops.\n") != std::string::npos)
            return true;
        if (!p.running())
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// The values the log shows crossing from `from` to `to`, in order, as text.
std::vector<std::string> valuesInLog(const std::filesystem::path& log, const std::string& from, const std::string& to)
{
    std::ifstream in(log);
    std::vector<std::string> values;
    // The key must match the log's field order exactly, e.g. from "controls" to "dc.gain" gives
    // "from":"controls","to":"dc.gain","value": so an entry written with other field order or
    // spacing is not found.
    const std::string key = "\"from\":\"" + from + "\",\"to\":\"" + to + "\",\"value\":";
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(key);
        // The value is taken as the text between the key and the line's last '}', so it only works
        // when value is the last field. A line ending "value":3} yields 3, and a string value
        // keeps its quotes, as in "ab".
        if (at != std::string::npos)
            values.push_back(line.substr(at + key.size(), line.rfind('}') - at - key.size()));
    }
    return values;
}

std::string floatText(const std::vector<uint8_t>& raw)
{
    float f = 0;
    // The first four bytes of raw are read as a float in host byte order, so raw must hold at
    // least four bytes.
    std::memcpy(&f, raw.data(), 4);
    char text[32];
    // The shortest form that reads back as the same float, as the log writes it.
    const auto end = std::to_chars(text, text + sizeof text, f).ptr;
    return std::string(text, end);
}

TEST(ControlWindow, SlidersTogglesAndFieldsMovedByThePointerSetTheProcessorsPins)
{
    pmtest::JackServer server;
    pmtest::XServer x;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(x.ready());
    const auto patchFile = dcPatch("play");
    const auto folder = patchFile.parent_path();
    // --no-connect and a dummy server keep the host off real ports. --record makes the host write
    // events.jsonl and out.wav into folder/rec, and DISPLAY sends its window to the test's own X
    // server.
    pmtest::ChildProcess pmhost({"host/pmhost", "play", patchFile.string(), "--controls", "--server", server.name(),
                                 "--no-connect", "--record", (folder / "rec").string()},
                                folder / "pmhost.log", {"DISPLAY=" + x.name()});
    ASSERT_TRUE(playing(pmhost)) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr("Ctrl-C, or closing the last window, stops."));

    // Where the controls lie, from the same layout the window draws.
    const pmhost::Patch patch = pmhost::parsePatch(
        std::string(std::istreambuf_iterator<char>(std::ifstream(patchFile).rdbuf()), {}), patchFile, folder);
    const pmhost::ControlLayout layout(patch);
    // Pins 1 to 4 of instance 0 are the rows the test calls gain, enabled, offset and label. A
    // negative row index would become huge in the cast, and at() would throw rather than read past
    // the rows.
    const auto& gain = layout.rows().at(static_cast<size_t>(layout.rowOf({0, 1})));
    const auto& enabled = layout.rows().at(static_cast<size_t>(layout.rowOf({0, 2})));
    const auto& offset = layout.rows().at(static_cast<size_t>(layout.rowOf({0, 3})));
    const auto& label = layout.rows().at(static_cast<size_t>(layout.rowOf({0, 4})));
    const auto middle = [](const pmhost::ControlRow& r) { return std::to_string(r.control.y + r.control.height / 2); };
    // The x three quarters along the track's pixels 0 to width-1, e.g. a width of 201 gives
    // control.x + 150.
    const int gainX = gain.control.x + (gain.control.width - 1) * 3 / 4;
    const int offsetFrom = offset.control.x;
    // The drag runs from the left end to seven eighths along. With the offset's range of -4 to 4
    // checked below, the release lands at -4 + 8 * 7/8 = 3.
    const int offsetTo = offset.control.x + (offset.control.width - 1) * 7 / 8;

    // --sync makes xdotool wait until a window with exactly this title exists. It prints that
    // window's decimal id on the first line of its output.
    pmtest::ChildProcess search({"xdotool", "search", "--sync", "--name", "^controls - pmhost play$"},
                                folder / "windows.txt", {"DISPLAY=" + x.name()});
    ASSERT_EQ(search.wait(5s), 0) << search.output();
    const std::string window = search.output().substr(0, search.output().find('\n'));

    // A press on the gain's track; a drag along the offset's; the toggle off and on again; a
    // text typed into the field.
    ASSERT_TRUE(pmtest::xdotool(
        x.name(), {"mousemove", "--window", window, std::to_string(gainX), middle(gain), "click", "1", "sleep", "0.1",
                   "mousemove", "--window", window, std::to_string(offsetFrom), middle(offset), "mousedown", "1",
                   "sleep", "0.05", "mousemove", "--window", window, std::to_string((offsetFrom + offsetTo) / 2),
                   middle(offset), "sleep", "0.05", "mousemove", "--window", window, std::to_string(offsetTo),
                   middle(offset), "sleep", "0.05", "mouseup", "1", "sleep", "0.1", "mousemove", "--window", window,
                   std::to_string(enabled.control.x + 3), middle(enabled), "click", "1", "sleep", "0.1", "click", "1",
                   "sleep", "0.1", "mousemove", "--window", window, std::to_string(label.control.x + 5),
                   middle(label), "click", "1", "type", "ab"}));
    // Return is sent separately, after the typing has finished, to commit the field's text.
    ASSERT_TRUE(pmtest::xdotool(x.name(), {"key", "Return"}));
    // The text, the last of them, has reached its pin and the log.
    const auto log = folder / "rec" / "events.jsonl";
    // The label's value is the last one sent. Waiting for it keeps the capture and SIGINT from
    // racing events still in flight.
    ASSERT_EQ(pmtest::awaitLogged(log, "\"to\":\"dc.label\"", 1).size(), 1u) << pmhost.output();

    // The window shows the gain's knob three quarters along, the rest of its track empty.
    std::unique_ptr<pmhost::CairoContext> picture = pmtest::captureWindow(x.name(), std::stoul(window));
    ASSERT_TRUE(picture);
    picture->writePng(folder / "controls.png");
    pmtest::keepPng(*picture, "live_control_window");
    const int gainY = gain.control.y + gain.control.height / 2;
    // A pixel 2 in from the track's left must have the filled colour, and one 3 in from its right
    // end the empty colour, each channel within 2. With the knob at three quarters, these show the
    // fill stopping between them.
    EXPECT_THAT(picture->pixel(gain.control.x + 2, gainY), pmtest::IsOpaqueNear(0x3A, 0x78, 0xC8, 2));
    EXPECT_THAT(picture->pixel(gain.control.x + gain.control.width - 3, gainY), pmtest::IsOpaqueNear(0xC4, 0xC4, 0xC4, 2));

    // SIGINT is the normal way to stop. Only a clean exit prints the summary whose allocation
    // count is checked next.
    pmhost.signal(SIGINT);
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr(" 0 heap allocations in the process callback"));

    // Each control's values reached its pin, named as coming from the controls.
    const std::string expectedGain = floatText(pmhost::ControlLayout::sliderValueAt(gain, gainX));
    // A single click on the track sends exactly one value.
    EXPECT_EQ(valuesInLog(log, "controls", "dc.gain"), std::vector<std::string>{expectedGain});
    // A drag sends one value per motion event the host sees, and that count can vary, so only the
    // first and last values are checked.
    const auto offsets = valuesInLog(log, "controls", "dc.offset");
    ASSERT_FALSE(offsets.empty());
    EXPECT_EQ(offsets.front(), "-4") << "the press at the track's left end";
    EXPECT_EQ(offsets.back(), "3") << "let go 7/8 along from -4 to 4";
    // The two clicks on the toggle turn it off and then back on: false, then true.
    EXPECT_EQ(valuesInLog(log, "controls", "dc.enabled"), (std::vector<std::string>{"false", "true"}));
    EXPECT_EQ(valuesInLog(log, "controls", "dc.label"), std::vector<std::string>{"\"ab\""});

    // The processor plays what the pins say: 0.25 * gain + offset / 16 + 2 / 1000, to the end.
    const pmhost::io::AudioData take = pmhost::io::readAudioFile(folder / "rec" / "out.wav");
    ASSERT_GT(take.frames, 0);
    // With the offset released at 3, the offset term is 3/16 = 0.1875. The last sample must match
    // to within 1e-6.
    const float expected = 0.25f * std::stof(expectedGain) + 3.0f / 16.0f + 2.0f / 1000.0f;
    EXPECT_NEAR(take.samples.back(), expected, 1e-6);
    // The first sample, 0.25, shows that no control had reached the processor before the first
    // block.
    EXPECT_FLOAT_EQ(take.samples.front(), 0.25f) << "the defaults at the start";
}

// The window's size on the display, from xdotool.
std::pair<int, int> windowSize(const std::string& display, const std::string& window, const std::filesystem::path& folder)
{
    // --shell prints KEY=value lines. A key is looked up with a leading newline, so it must not be
    // on the output's first line. A missing key gives -1, and at + key.size() + 2 skips the
    // newline and the '='. EXPECT is used here because a fatal ASSERT only works in a function
    // returning void.
    pmtest::ChildProcess geometry({"xdotool", "getwindowgeometry", "--shell", window}, folder / "geometry.txt",
                                  {"DISPLAY=" + display});
    EXPECT_EQ(geometry.wait(5s), 0) << geometry.output();
    const std::string text = geometry.output();
    const auto number = [&](const std::string& key) {
        const size_t at = text.find("\n" + key + "=");
        return at == std::string::npos ? -1 : std::stoi(text.substr(at + key.size() + 2));
    };
    return {number("WIDTH"), number("HEIGHT")};
}

TEST(ControlWindow, TheDemosLastRowIsReachedByTheWheelOnAn800PixelScreenAndSet)
{
    pmtest::JackServer server;
    // The screen is 800 pixels tall, so the demo's window cannot show all its rows.
    pmtest::XServer x("1280x800x24");
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(x.ready());
    const std::filesystem::path folder = "live_controls/demo";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    pmtest::ChildProcess pmhost({"host/pmhost", "play", "--demo", "--controls", "--server", server.name(),
                                 "--no-connect", "--record", (folder / "rec").string()},
                                folder / "pmhost.log", {"DISPLAY=" + x.name()});
    ASSERT_TRUE(playing(pmhost)) << pmhost.output();

    // The rows as the window lays them out.
    const pmhost::Patch patch = pmhost::demoPatch(std::filesystem::absolute("modules"), pmhost::routesPatchText());
    const pmhost::ControlLayout layout(patch);
    const pmhost::ControlRow& last = layout.rows().back();
    ASSERT_EQ(last.label, "gain");
    // The last row must be pin 1 of the last instance, which the failure message names copy.gain.
    ASSERT_EQ(last.pin, (pmhost::PinRef{static_cast<int32_t>(patch.instances.size()) - 1, 1})) << "copy.gain";

    pmtest::ChildProcess search({"xdotool", "search", "--sync", "--name", "^controls - pmhost play$"},
                                folder / "windows.txt", {"DISPLAY=" + x.name()});
    ASSERT_EQ(search.wait(5s), 0) << search.output();
    const std::string window = search.output().substr(0, search.output().find('\n'));
    const auto [width, height] = windowSize(x.name(), window, folder);
    EXPECT_LE(height, 800) << "no taller than the screen";
    // If every row fitted, no scrolling would happen and the wheel would prove nothing.
    ASSERT_LT(height, layout.height()) << "the demo's rows do not all fit";

    // The wheel over the labels scrolls to the end: the last row sits at the window's bottom.
    const int scrolled = layout.height() - height;
    const int lastX = last.control.x + (last.control.width - 1) * 3 / 4;
    const int lastY = last.control.y + last.control.height / 2 - scrolled;
    // Button 5 is the X wheel's downward step. Forty steps at (20, 100), over the labels, are
    // relied on to reach the bottom before the click on the last row.
    ASSERT_TRUE(pmtest::xdotool(x.name(), {"mousemove", "--window", window, "20", "100", "click", "--repeat", "40",
                                           "--delay", "10", "5", "sleep", "0.1", "mousemove", "--window", window,
                                           std::to_string(lastX), std::to_string(lastY), "click", "1"}));
    const auto log = folder / "rec" / "events.jsonl";
    const std::string expected = floatText(pmhost::ControlLayout::sliderValueAt(last, lastX));
    // Polls for the value to reach the log, for up to 10 s, before stopping the host.
    for (auto end = std::chrono::steady_clock::now() + 10s;
         valuesInLog(log, "controls", "copy.gain").empty() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    pmhost.signal(SIGINT);
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    EXPECT_EQ(valuesInLog(log, "controls", "copy.gain"), std::vector<std::string>{expected});
    // Since the rows do not fit, the window is the layout's width plus the scroll bar.
    EXPECT_EQ(width, layout.width() + pmhost::ControlSurface::kScrollBarWidth);
}

std::string fileText(const std::filesystem::path& file)
{
    // Binary mode, so that the WAV and log bytes compare exactly.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// pmhost patch PATCH --out OUT ARGS...: its exit status and what it printed.
std::pair<int, std::string> runOffline(const std::filesystem::path& patch, const std::filesystem::path& out,
                                       std::vector<std::string> args = {})
{
    // Renders 0.1 seconds of the patch offline into the out folder. The output goes to out.log,
    // and the run is given 30 s before wait gives up.
    std::vector<std::string> command{"host/pmhost", "patch", patch.string(), "--out", out.string(), "--seconds", "0.1"};
    command.insert(command.end(), args.begin(), args.end());
    pmtest::ChildProcess p(command, out.string() + ".log");
    const int status = p.wait(30s);
    return {status, p.output()};
}

TEST(PlayState, ValuesSetWhilePlayingAreSavedAndGiveTheTakeOfTheSameValuesSentByHand)
{
    pmtest::JackServer server;
    pmtest::XServer x;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(x.ready());
    const auto patchFile = dcPatch("state");
    const auto folder = patchFile.parent_path();
    // The same file is passed to --save-state here and, later, to --state when the patch is
    // rendered offline.
    const auto state = folder / "dc-state.toml";
    pmtest::ChildProcess pmhost({"host/pmhost", "play", patchFile.string(), "--controls", "--server", server.name(),
                                 "--no-connect", "--save-state", state.string()},
                                folder / "pmhost.log", {"DISPLAY=" + x.name()});
    ASSERT_TRUE(playing(pmhost)) << pmhost.output();

    const pmhost::Patch patch = pmhost::parsePatch(fileText(patchFile), patchFile, folder);
    const pmhost::ControlLayout layout(patch);
    const auto& gain = layout.rows().at(static_cast<size_t>(layout.rowOf({0, 1})));
    const auto& label = layout.rows().at(static_cast<size_t>(layout.rowOf({0, 4})));
    // The gain is set a third along this time, and clicked 4 pixels below the track's top instead
    // of at its middle.
    const int gainX = gain.control.x + (gain.control.width - 1) / 3;
    pmtest::ChildProcess search({"xdotool", "search", "--sync", "--name", "^controls - pmhost play$"},
                                folder / "windows.txt", {"DISPLAY=" + x.name()});
    ASSERT_EQ(search.wait(5s), 0) << search.output();
    const std::string window = search.output().substr(0, search.output().find('\n'));
    // The gain a third along, "ab" in the label, then Ctrl+S: saved while playing.
    ASSERT_TRUE(pmtest::xdotool(
        x.name(), {"mousemove", "--window", window, std::to_string(gainX), std::to_string(gain.control.y + 4), "click",
                   "1", "sleep", "0.1", "mousemove", "--window", window, std::to_string(label.control.x + 5),
                   std::to_string(label.control.y + 5), "click", "1", "type", "ab"}));
    // Return commits "ab" before Ctrl+S, and the 0.1 s pause lets the label reach its pin so the
    // save includes it.
    ASSERT_TRUE(pmtest::xdotool(x.name(), {"key", "Return", "sleep", "0.1", "key", "ctrl+s"}));
    // Saving writes the file while the host is still playing, so the test waits for it to appear
    // before stopping the host.
    for (auto end = std::chrono::steady_clock::now() + 10s;
         !std::filesystem::exists(state) && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(std::filesystem::exists(state)) << "Ctrl+S saves while playing";
    pmhost.signal(SIGINT);
    ASSERT_EQ(pmhost.wait(10s), 0) << pmhost.output();
    EXPECT_THAT(pmhost.output(), HasSubstr(state.string()));

    // Only what was set, in the pins' own types.
    const std::string gainText = floatText(pmhost::ControlLayout::sliderValueAt(gain, gainX));
    const std::string saved = fileText(state);
    EXPECT_THAT(saved, HasSubstr("[values]\n"));
    EXPECT_THAT(saved, HasSubstr("\"dc.gain\" = " + gainText));
    EXPECT_THAT(saved, HasSubstr("\"dc.label\" = \"ab\""));
    // The toggle was never touched, so the state holds no entry for it.
    EXPECT_EQ(saved.find("dc.enabled"), std::string::npos);

    // Applied offline, the take is the one of the same values written into the patch by hand.
    std::ofstream(folder / "by_hand.toml") << kDcPatch
                                           << "\n[[event]]\nsample = 0\nto = \"dc.gain\"\nvalue = " << gainText
                                           << "\n\n[[event]]\nsample = 0\nto = \"dc.label\"\nvalue = \"ab\"\n";
    const auto applied = runOffline(patchFile, folder / "applied", {"--state", state.string()});
    ASSERT_EQ(applied.first, 0) << applied.second;
    const auto byHand = runOffline(folder / "by_hand.toml", folder / "by_hand");
    ASSERT_EQ(byHand.first, 0) << byHand.second;
    // The two renders must be byte-identical, both the audio and the event log.
    EXPECT_EQ(fileText(folder / "applied" / "out.wav"), fileText(folder / "by_hand" / "out.wav"));
    EXPECT_EQ(fileText(folder / "applied" / "events.jsonl"), fileText(folder / "by_hand" / "events.jsonl"));
    const pmhost::io::AudioData take = pmhost::io::readAudioFile(folder / "applied" / "out.wav");
    ASSERT_GT(take.frames, 0);
    // No offset was set, so the first sample has only the gain term and 2/1000.
    EXPECT_FLOAT_EQ(take.samples.front(), 0.25f * std::stof(gainText) + 2.0f / 1000.0f);

    // The state never replaces what the run reads.
    pmtest::ChildProcess over({"host/pmhost", "play", patchFile.string(), "--device", "none", "--seconds", "0.1",
                               "--state", state.string(), "--save-state", state.string()},
                              folder / "over.log");
    EXPECT_EQ(over.wait(10s), 1);
    EXPECT_THAT(over.output(), HasSubstr("which the run reads"));
}

TEST(PlayState, AStateFromAnotherPatchIsRefusedNamingTheFirstPinThatDoesNotMatch)
{
    const auto patchFile = dcPatch("foreign");
    const auto folder = patchFile.parent_path();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"dc.gain\" = 0.5\n\"dc.gian\" = 1.0\n\"dc.level\" = 2\n",
         "state.toml:3:13: \"dc.gian\" names no pin of dc (class \"DC Source\")"},
        {"\"synth.level\" = 0.5\n", "state.toml:2:17: \"synth.level\" names no instance of this patch"},
        {"\"dc.offset\" = 0.5\n", "\"dc.offset\" is an int pin, and its value is not one"},
        {"\"dc.played\" = 0.5\n", "\"dc.played\" is an output of the processor"},
        {"\"dc.audioOut\" = 0.5\n", "\"dc.audioOut\" is an audio pin, which holds no value"},
    };
    for (const auto& [values, expected] : cases) {
        SCOPED_TRACE(values);
        // Each case overwrites state.toml, so only its own values are read.
        std::ofstream(folder / "state.toml") << "[values]\n" << values;
        // Every case must fail with status 1, name its own mismatch, and also say the state was
        // saved from another patch.
        const auto [status, output] = runOffline(patchFile, folder / "out", {"--state", (folder / "state.toml").string()});
        EXPECT_EQ(status, 1);
        EXPECT_THAT(output, HasSubstr(expected));
        EXPECT_THAT(output, HasSubstr("saved from another patch"));
    }
}

} // namespace
