// The tour of the routes (pmhost demo --routes) end to end through the built modules and examples:
// which route carried which note in which sample range (from the recorded files), the mix as the
// sum of the routes at the fader's volume, the notes and the route presses in the event log, the
// meter fed at a bounded rate, a few pixels of each snapshot, the same files on every run, the same
// log as the committed one (which the Windows build, under Wine, must write too), and nothing
// allocated in the per-block work.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <fstream>
#include <iterator>
#include <sstream>

#include "commands/patch_command.h"
#include "session/offline_run.h"
#include "io/wav_file.h"
#include "patch/patch_reader.h"

#if defined(PMHOST_HAS_CAIRO)
#include <cairo.h>
#endif

namespace {

std::string fileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Demo : public testing::Test {
public:
    static std::filesystem::path folder() { return "demo_test"; }

protected:
    static void SetUpTestSuite()
    {
        patch_ = new pmhost::Patch(pmhost::demoPatch("modules", pmhost::routesPatchText()));
        pmhost::OfflineOptions options;
        options.outputFolder = folder();
        std::filesystem::remove_all(folder());
        result_ = new pmhost::OfflineResult(pmhost::runOffline(*patch_, options));
    }
    static void TearDownTestSuite()
    {
        delete result_;
        delete patch_;
    }
    static pmhost::Patch* patch_;
    static pmhost::OfflineResult* result_;
};

pmhost::Patch* Demo::patch_ = nullptr;
pmhost::OfflineResult* Demo::result_ = nullptr;

// The runs of non-zero samples of a recorded file, [first, end).
std::vector<std::pair<int64_t, int64_t>> signalRuns(const std::vector<float>& s)
{
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 0.0f)
            continue;
        if (runs.empty() || runs.back().second != static_cast<int64_t>(i))
            runs.emplace_back(static_cast<int64_t>(i), static_cast<int64_t>(i));
        runs.back().second = static_cast<int64_t>(i) + 1;
    }
    return runs;
}

std::vector<float> samplesOf(const std::string& file)
{
    const pmhost::io::AudioData data = pmhost::io::readAudioFile(Demo::folder() / file);
    EXPECT_EQ(data.channels, 1) << file;
    EXPECT_EQ(data.frames, 168000) << file;
    return data.samples;
}

// The values sent from `from` to `to` in an event log, in order, as the log writes them.
std::vector<std::string> valuesInLog(const std::string& log, const std::string& from, const std::string& to)
{
    std::vector<std::string> values;
    const std::string key = "\"from\":\"" + from + "\",\"to\":\"" + to + "\",\"value\":";
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (const size_t at = line.find(key); at != std::string::npos)
            values.push_back(line.substr(at + key.size(), line.rfind('}') - at - key.size()));
    return values;
}

// The frequency of a saw from its upward zero crossings in [from, to).
double sawHz(const std::vector<float>& s, size_t from, size_t to)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (crossings++ == 0)
                first = t;
            last = t;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * 48000.0 / (last - first);
}

TEST_F(Demo, EachNoteSoundsOnTheRouteItsChannelChose)
{
    // A press on a key at sample s (the first block boundary at or after its time) plays the
    // note from there; its release 9600 samples later starts the envelope's 250 ms release
    // (12000 samples), which ends on the note's last non-zero sample. The Quadrel presses
    // before the notes step the channel 1, 2, 3, 4 and back to 1. The filtered routes ring on
    // until their state is 240 dB down; the echo repeats to the end of the run.
    struct NoteCase {
        const char* note;
        int64_t on;             // the note-on's sample
        const char* routeFile;  // the route its channel chose
        int64_t first, end;     // the route's run of signal for it
    };
    const NoteCase cases[] = {
        {"C4", 4800, "route1_dry.wav", 4801, 26399},  // the first sample of the saw is its zero
        {"E4", 26432, "route2_lowpass.wav", 26432, 50176},
        {"G4", 48000, "route3_bandpass.wav", 48000, 70400},
        {"C5", 69632, "route4_echo.wav", 69632, 168000},
        {"E4", 110400, "route1_dry.wav", 110401, 131999}, // from silence: the saw's zero again
        {"G4", 134400, "route1_dry.wav", 134400, 155999}, // E4 still fading: its phase carries on
    };
    std::map<std::string, std::vector<std::pair<int64_t, int64_t>>> runs;
    for (const char* file : {"route1_dry.wav", "route2_lowpass.wav", "route3_bandpass.wav", "route4_echo.wav"})
        runs[file] = signalRuns(samplesOf(file));
    std::map<std::string, size_t> used;
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.note << " at " << c.on);
        const auto& routeRuns = runs[c.routeFile];
        const size_t k = used[c.routeFile]++;
        ASSERT_LT(k, routeRuns.size());
        EXPECT_EQ(routeRuns[k], std::make_pair(c.first, c.end));
        // No other route starts to sound while the note holds (the ringing of a filter that
        // carried the note before may still be dying away).
        for (const auto& [file, other] : runs) {
            for (const auto& run : other) {
                const bool startsDuringTheNote = run.first > c.on && run.first < c.on + 9600;
                EXPECT_FALSE(file != c.routeFile && startsDuringTheNote) << file << " sounds too";
            }
        }
    }
    for (const auto& [file, routeRuns] : runs)
        EXPECT_EQ(routeRuns.size(), used[file]) << file << " carries more than its notes";
    // The dry route's pitches: C4, E4 and G4 (261.6, 329.6 and 392.0 Hz).
    const std::vector<float> dry = samplesOf("route1_dry.wav");
    EXPECT_NEAR(sawHz(dry, 4900, 14400), 261.63, 1.0);
    EXPECT_NEAR(sawHz(dry, 110500, 120000), 329.63, 1.0);
    EXPECT_NEAR(sawHz(dry, 134500, 144000), 392.00, 1.0);
}

TEST_F(Demo, TheMixIsTheRoutesAtTheirGainsAndTheFadersVolume)
{
    const std::vector<float> mix = samplesOf("mix.wav");
    const std::vector<float> r1 = samplesOf("route1_dry.wav"), r2 = samplesOf("route2_lowpass.wav"),
                             r3 = samplesOf("route3_bandpass.wav"), r4 = samplesOf("route4_echo.wav");
    // The fader was dragged 40 pixels down at 2.72 s: 40 x 66 dB / 158.4 pixels = 16.67 dB,
    // reaching the mixer at the start of the block after the panel sent it.
    const std::string log = fileText(folder() / "events.jsonl");
    EXPECT_THAT(log, testing::HasSubstr(R"({"sample":130560,"kind":"value","from":"volume.value","to":"mix.volume","value":-16.666668})"));
    // The mixer glides to the new volume over 10 ms (480 samples) from there: on the way its
    // factor lies between the two.
    const double quieter = std::pow(10.0, -16.666668 / 20.0);
    for (size_t i = 0; i < mix.size(); i += 7) {
        const double sum = r1[i] + r2[i] + 3.0 * r3[i] + r4[i]; // the band-pass route's gain is 3
        if (i < 130560 || i >= 130560 + 480) {
            ASSERT_NEAR(mix[i], (i < 130560 ? 1.0 : quieter) * sum, 1e-5) << "sample " << i;
        } else {
            const double f = 1.0 - static_cast<double>(i - 130560 + 1) * (1.0 - quieter) / 480.0;
            ASSERT_NEAR(mix[i], f * sum, 1e-4) << "sample " << i;
        }
    }
}

TEST_F(Demo, TheNotesFollowTheKeysOnTheChannelsTheQuadrelPressesChose)
{
    std::vector<std::string> notes;
    for (const pmhost::MidiCrossing& m : result_->midi)
        if (m.to == "router.midiIn")
            notes.push_back(std::to_string(m.sample) + " " + m.bytes + " " + m.from);
    EXPECT_THAT(notes, testing::ElementsAre("4800 90 3C 64 noteC.midiOut", "14400 80 3C 64 noteC.midiOut",
                                            "26432 91 40 64 noteE.midiOut", "36032 81 40 64 noteE.midiOut",
                                            "48000 92 43 64 noteG.midiOut", "57600 82 43 64 noteG.midiOut",
                                            "69632 93 48 64 noteC5.midiOut", "79232 83 48 64 noteC5.midiOut",
                                            "110400 90 40 64 noteE.midiOut", "120000 80 40 64 noteE.midiOut",
                                            "134400 90 43 64 noteG.midiOut", "144000 80 43 64 noteG.midiOut"));
    // Each Quadrel press steps the channel every key plays on: from 1 to 2, 3, 4, then 1 again.
    const std::string log = fileText(folder() / "events.jsonl");
    EXPECT_THAT(valuesInLog(log, "step.value", "noteC.midiChannel"), testing::ElementsAre("1", "2", "3", "4", "1"));
    // The Quadrel panel names the route each press picked (after the empty name the stepper
    // starts with, before its list arrives).
    std::vector<std::string> names = valuesInLog(log, "step.name", "next.text");
    names.erase(names.begin(), std::find_if(names.begin(), names.end(), [](const std::string& n) { return n != "\"\""; }));
    EXPECT_THAT(names, testing::ElementsAre("\"Route 1: dry\"", "\"Route 2: low-pass\"", "\"Route 3: band-pass\"",
                                            "\"Route 4: echo\"", "\"Route 1: dry\""));
    // A key's press gates its note; its mirror shows the key's alternate label while pressed.
    EXPECT_THAT(log, testing::HasSubstr(R"({"sample":4800,"kind":"value","from":"keyC.pressed","to":"noteC.noteGate","value":true})"));
    EXPECT_THAT(log, testing::HasSubstr(R"("from":"noteC.mirrorOut","to":"keyC.useAlternateText","value":true})"));
}

TEST_F(Demo, TheMeterIsFedAtMostThirtyTimesASecond)
{
    const std::string log = fileText(folder() / "events.jsonl");
    std::vector<int64_t> samples;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(R"("from":"level.level")") != std::string::npos)
            samples.push_back(std::stoll(line.substr(line.find(':') + 1)));
    ASSERT_GT(samples.size(), 50u);
    EXPECT_LE(samples.size(), 3.5 * 30 + 1);
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_GE(samples[i] - samples[i - 1], 1600) << "at " << samples[i];
}

TEST_F(Demo, TheLogIsTheCommittedOneOnEveryPlatform)
{
    // tests/host/commands/demo_events.jsonl, copied into the build folder when it is configured.
    const std::string expected = fileText("expected/demo_events.jsonl");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(fileText(folder() / "events.jsonl"), expected);
}

TEST_F(Demo, ASecondRunWritesTheSameFilesByteForByte)
{
    pmhost::OfflineOptions options;
    options.outputFolder = "demo_test_again";
    const pmhost::OfflineResult again = pmhost::runOffline(*patch_, options);
    ASSERT_EQ(again.files.size(), result_->files.size());
    for (size_t i = 0; i < again.files.size(); ++i) {
        EXPECT_EQ(again.files[i].filename(), result_->files[i].filename());
        EXPECT_EQ(fileText(again.files[i]), fileText(result_->files[i])) << again.files[i];
    }
}

TEST_F(Demo, ThePerBlockWorkAllocatesNothing)
{
    EXPECT_EQ(result_->allocationsPerBlockWork, 0u);
    EXPECT_EQ(result_->lostValues, 0);
}

#if defined(PMHOST_HAS_CAIRO)
// One pixel of a PNG as (alpha, red, green, blue), premultiplied as Cairo keeps it.
std::array<int, 4> pixelOf(const std::string& name, int x, int y)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png((Demo::folder() / name).string().c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << name;
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, 4);
    cairo_surface_destroy(s);
    return {static_cast<int>(pixel >> 24), static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

TEST_F(Demo, TheSnapshotsShowEveryPanelFromTheStart)
{
    EXPECT_EQ(result_->snapshotsSkipped, 0);
    // Every key is lit by the patch, so its disc shows before anyone hovers over it.
    for (const char* key : {"keyC_idle.png", "keyE_idle.png", "keyG_idle.png", "keyC5_idle.png"}) {
        const auto p = pixelOf(key, 15, 35);
        EXPECT_EQ(p[0], 255) << key;
        EXPECT_GE(p[1], 250) << key; // the orange disc
    }
    // A pressed key glows: its lamp turns the disc from amber to a pale yellow.
    const auto pressed = pixelOf("keyC_pressed.png", 15, 35), idle = pixelOf("keyC_idle.png", 15, 35);
    EXPECT_EQ(pressed[0], 255);
    EXPECT_LT(idle[3], 0x60);
    EXPECT_GT(pressed[3], 0xA0);
    EXPECT_GT(pressed[2], idle[2]);
    // The Quadrel panel's gradient; the fader's fill at 0 dB, then lower after the drag.
    EXPECT_EQ(pixelOf("next_idle.png", 80, 30)[0], 255);
    EXPECT_EQ(pixelOf("next_pressed.png", 80, 30)[0], 255);
    const auto fill = std::array<int, 4>{255, 0x40, 0xA0, 0xE0};
    EXPECT_EQ(pixelOf("volume_idle.png", 30, 40), fill);
    EXPECT_NE(pixelOf("volume_down.png", 30, 40), fill);
    EXPECT_EQ(pixelOf("volume_down.png", 30, 120), fill);
    // The meter: an empty bar before the first note, lit green near its foot while one plays.
    EXPECT_EQ(pixelOf("meter_idle.png", 30, 170), (std::array<int, 4>{255, 0x30, 0x30, 0x30}));
    EXPECT_EQ(pixelOf("meter_playing.png", 30, 170), (std::array<int, 4>{255, 0x40, 0xC0, 0x60}));
}
#endif

} // namespace
