// The demo patch end to end through the built modules: which output carries the tone when, the
// notes in the event log and their times, a few pixels of each snapshot, the same files on
// every run, the same log as the committed one (which the Windows build, under Wine, must write
// too), and nothing allocated in the per-block work.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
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
        patch_ = new pmhost::Patch(pmhost::parsePatch(pmhost::demoPatchText(), "demo.toml", "modules"));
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

TEST_F(Demo, EachOutputCarriesTheToneWhileItsChannelIsSelected)
{
    // Channel 1 until the second press (sample 14400), then 2, 3 and 4 at the next presses,
    // and channel 1 again from the patch's own note at sample 45000, eight samples into a block.
    const std::vector<std::vector<std::pair<int64_t, int64_t>>> expected = {
        {{0, 14400}, {45000, 48000}}, {{14400, 24000}}, {{24000, 33600}}, {{33600, 45000}}};
    ASSERT_EQ(result_->outputs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(result_->outputs[i].runs, expected[i]) << result_->outputs[i].pin;
        EXPECT_FLOAT_EQ(result_->outputs[i].peak, 0.5f);
    }
    // The files hold the same: the switch inside the block at 44992 is sample-exact.
    const pmhost::io::AudioData out1 = pmhost::io::readAudioFile(folder() / "out1.wav");
    const pmhost::io::AudioData out4 = pmhost::io::readAudioFile(folder() / "out4.wav");
    ASSERT_EQ(out1.frames, 48000);
    EXPECT_EQ(out1.channels, 1);
    EXPECT_EQ(out1.samples[44999], 0.0f);
    EXPECT_NE(out1.samples[45000], 0.0f);
    EXPECT_NE(out4.samples[44999], 0.0f);
    EXPECT_EQ(out4.samples[45000], 0.0f);
    EXPECT_NE(out1.samples[100], 0.0f);
}

TEST_F(Demo, TheNotesFollowThePressesOnTheChannelsTheEventsSet)
{
    std::vector<std::string> notes;
    for (const pmhost::MidiCrossing& m : result_->midi)
        notes.push_back(std::to_string(m.sample) + " " + m.bytes + " " + m.from + " -> " + m.to);
    EXPECT_THAT(notes, testing::ElementsAre("4800 90 3C 64 gate.midiOut -> router.midiIn",
                                            "9600 80 3C 64 gate.midiOut -> router.midiIn",
                                            "14400 91 3C 64 gate.midiOut -> router.midiIn",
                                            "19200 81 3C 64 gate.midiOut -> router.midiIn",
                                            "24000 92 3C 64 gate.midiOut -> router.midiIn",
                                            "28800 82 3C 64 gate.midiOut -> router.midiIn",
                                            "33600 93 3C 64 gate.midiOut -> router.midiIn",
                                            "38400 83 3C 64 gate.midiOut -> router.midiIn",
                                            "45000 90 3C 64 patch -> router.midiIn"));
    // The press through the described link, and the light back through the processor.
    const std::string log = fileText(folder() / "events.jsonl");
    EXPECT_THAT(log, testing::HasSubstr(R"({"sample":4800,"kind":"value","from":"button.pressed","to":"gate.noteGate","value":true})"));
    EXPECT_THAT(log, testing::HasSubstr(R"({"sample":4352,"kind":"value","from":"gate.mirrorOut","to":"button.lit","value":true})"));
}

TEST_F(Demo, TheLogIsTheCommittedOneOnEveryPlatform)
{
    // tests/engine/demo_events.jsonl, copied into the build folder when it is configured.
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
// The alpha and red of one pixel of a PNG.
std::pair<int, int> alphaAndRed(const std::string& name, int x, int y)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png((Demo::folder() / name).string().c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << name;
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, 4);
    cairo_surface_destroy(s);
    return {static_cast<int>(pixel >> 24), static_cast<int>((pixel >> 16) & 0xFF)};
}

TEST_F(Demo, TheSnapshotsShowThePanelsInTheirStates)
{
    EXPECT_EQ(result_->snapshotsSkipped, 0);
    // Orbelle: nothing while idle; the orange disc while hovered and pressed; nothing once the
    // pointer has left (and the processor has put out the light).
    EXPECT_EQ(alphaAndRed("button_idle.png", 50, 30).first, 0);
    EXPECT_GE(alphaAndRed("button_hovered.png", 30, 30).second, 250);
    EXPECT_GE(alphaAndRed("button_pressed.png", 30, 30).second, 250);
    EXPECT_EQ(alphaAndRed("button_left.png", 50, 30).first, 0);
    // Quadrel: the gradient fills the middle; the top-left corner is rounded until the script
    // squares it.
    EXPECT_EQ(alphaAndRed("tile_idle.png", 80, 80).first, 255);
    EXPECT_EQ(alphaAndRed("tile_idle.png", 0, 0).first, 0);
    EXPECT_EQ(alphaAndRed("tile_pressed.png", 0, 0).first, 255);
}
#endif

} // namespace
