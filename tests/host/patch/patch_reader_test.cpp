// Patches read from TOML: a good one resolved against the descriptions (links included), and
// every fault reported as file:line:column with what is wrong.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "io/wav_file.h"
#include "patch/patch_reader.h"
#include "patch/prepared_run.h"
#include "patch_files.h"

using testing::HasSubstr;

namespace {

// Two processors and a panel; the faults below are written around them.
const std::string kInstances = R"([modules]
orbelle = '{modules}/Orbelle.pmx'
sievelet = '{modules}/Sievelet.pmx'

[[instance]]
name = "gate"
module = "orbelle"
kind = "processor"

[[instance]]
name = "router"
module = "sievelet"
kind = "processor"

[[instance]]
name = "button"
module = "orbelle"
kind = "panel"
)";

// Writes the patch, reads it and expects a PatchError that names that file. Without an error it
// records a failure and returns "", which HasSubstr then rejects for every non-empty expectation.
std::string readError(const std::string& name, const std::string& text)
{
    const std::filesystem::path file = pmtest::writePatch(name, text);
    try {
        pmhost::readPatchFile(file);
    } catch (const pmhost::PatchError& e) {
        EXPECT_EQ(e.file(), file);
        // what() begins with the file's path, so dropping that many characters leaves
        // ":line:column: message" for the cases to match.
        return std::string(e.what()).substr(file.string().size());
    }
    ADD_FAILURE() << name << ": no error";
    return {};
}

TEST(PatchReader, ResolvesInstancesConnectionsAndTheDescribedLinks)
{
    const std::filesystem::path file = pmtest::writePatch(
        "good", "connections = [\"gate.midiOut -> router.midiIn\"]\n" + kInstances + R"(
[[event]]
at = 0.5
to = "gate.midiChannel"
value = 3

[[event]]
sample = 10
to = "router.midiIn"
midi = "90 3C 64"

[[script]]
at = 0.25
panel = "button"
do = "down"

[[record]]
from = "router.audioOut2"
file = "two.wav"

[live]
midi = ["router.midiIn"]
)");
    const pmhost::Patch patch = pmhost::readPatchFile(file);
    // No [settings] table is written, so these are the reader's defaults.
    EXPECT_EQ(patch.settings.sampleRate, 48000);
    EXPECT_EQ(patch.settings.blockSize, 64);
    ASSERT_EQ(patch.instances.size(), 3u);

    std::vector<std::string> wiring;
    for (const pmhost::PatchConnection& c : patch.connections)
        wiring.push_back(patch.pinName(c.from) + " -> " + patch.pinName(c.to) + (c.written ? "" : " (link)"));
    // The written connection comes first, followed by the three links between the button panel and
    // the gate processor, in that order.
    EXPECT_THAT(wiring, testing::ElementsAre("gate.midiOut -> router.midiIn", "button.pressed -> gate.noteGate (link)",
                                             "gate.mirrorOut -> button.lit (link)",
                                             "button.active -> gate.mirrorIn (link)"));

    // Timed messages by time, in the patch's units; a script step keeps the panel's centre and
    // the press flag.
    ASSERT_EQ(patch.messages.size(), 2u);
    // Messages are ordered by time: sample 10 precedes 0.5 s, even though the 0.5 s event is
    // written first.
    EXPECT_FALSE(patch.messages[0].time.inSeconds);
    EXPECT_EQ(patch.messages[0].time.sample, 10);
    EXPECT_TRUE(patch.messages[0].midi);
    EXPECT_TRUE(patch.messages[1].time.inSeconds);
    EXPECT_DOUBLE_EQ(patch.messages[1].time.seconds, 0.5);
    // The int value 3 is held as four bytes with the 3 first.
    EXPECT_EQ(patch.messages[1].bytes, (std::vector<uint8_t>{3, 0, 0, 0}));
    ASSERT_EQ(patch.actions.size(), 1u);
    EXPECT_DOUBLE_EQ(patch.actions[0].time.seconds, 0.25);
    EXPECT_EQ(patch.actions[0].flags, 0x10);
    EXPECT_FLOAT_EQ(patch.actions[0].x, 50.0f);
    EXPECT_FLOAT_EQ(patch.actions[0].y, 30.0f);

    // [live]: the pins resolved, named as written; no outputs listed.
    ASSERT_EQ(patch.live.midi.size(), 1u);
    EXPECT_EQ(patch.live.midi[0].name, "router.midiIn");
    EXPECT_EQ(patch.pinName(patch.live.midi[0].pin), "router.midiIn");
    EXPECT_TRUE(patch.live.outputs.empty());
    // outputsListed stays false when [live] has no "outputs" key, so an absent list can be told
    // from an empty one.
    EXPECT_FALSE(patch.live.outputsListed);
}

// A run turns the patch's times into samples at its own rate, rounding once, and orders them
// again where a time in seconds and one in samples round past each other.
TEST(PatchReader, APreparedRunHasTheTimesInSamplesAtItsRate)
{
    const pmhost::Patch patch = pmhost::readPatchFile(pmtest::writePatch("timed", kInstances + R"(
[[event]]
sample = 5
to = "router.midiIn"
midi = "90 3C 64"

[[event]]
at = 0.0001
to = "router.midiIn"
midi = "80 3C 00"

[[event]]
at = 0.5
to = "gate.midiChannel"
value = 3

[[script]]
at = 0.25
panel = "button"
do = "down"
)"));
    struct Case {
        int32_t rate;
        std::vector<int64_t> samples;       // of the messages, in the run's order
        std::vector<uint8_t> firstStatus;   // of the MIDI messages, in the run's order
        int64_t action;
    };
    // 0.0001 s is 4.8 samples at 48 kHz (5) and 4.41 at 44.1 kHz: 4, not 5 rounded again.
    const Case cases[] = {{48000, {5, 5, 24000}, {0x90, 0x80}, 12000}, {44100, {4, 5, 22050}, {0x80, 0x90}, 11025}};
    for (const Case& c : cases) {
        // The run's rate and block size of 128 override the patch's defaults of 48000 and 64.
        const pmhost::PreparedRun run = pmhost::prepareRun(patch, c.rate, 128);
        EXPECT_EQ(run.sampleRate, c.rate);
        EXPECT_EQ(run.blockSize, 128);
        std::vector<int64_t> samples;
        std::vector<uint8_t> status;
        for (const pmhost::PreparedRun::Message& m : run.messages) {
            samples.push_back(m.sample);
            // Only MIDI messages add a status byte; the midiChannel value event adds only its
            // sample.
            if (m.message->midi)
                status.push_back(m.message->bytes.at(0));
        }
        EXPECT_EQ(samples, c.samples) << c.rate;
        EXPECT_EQ(status, c.firstStatus) << c.rate;
        ASSERT_EQ(run.actions.size(), 1u);
        EXPECT_EQ(run.actions[0].sample, c.action) << c.rate;
    }
    // The patch keeps its own units.
    EXPECT_TRUE(patch.messages[1].time.inSeconds);
}

TEST(PatchReader, AWrittenConnectionOrLinkFalseReplacesTheDescribedLinks)
{
    const pmhost::Patch patch = pmhost::readPatchFile(pmtest::writePatch(
        "relinked", "connections = [\"button.hover -> gate.noteGate\"]\n" + kInstances + "link = false\n"));
    ASSERT_EQ(patch.connections.size(), 1u);
    EXPECT_EQ(patch.pinName(patch.connections[0].from), "button.hover");
}

TEST(PatchReader, EveryFaultIsReportedWithItsPlace)
{
    struct Case {
        std::string name;
        std::string text;
        std::string expected;  // after the file name
    };
    // This prefix is 16 characters ending in the quote, which is why the connection faults below
    // point at column 16, the string's opening quote.
    const std::string wire = "connections = [\"";
    // The header has 20001 parts. Part k's letter sits at column 2k, so column 129 in the
    // expectation is the dot that starts the 65th part.
    std::string deepHeader = "[a";
    for (int i = 0; i < 20000; ++i)
        deepHeader += ".a";
    deepHeader += "]\n";
    for (const Case& c : {
             Case{"syntax", "connections = [\n" + kInstances, ":2:2: "},
             // The parser would go on to read a name after the "[" without looking (an assertion
             // in a checking build), so the reader screens such headers out first.
             Case{"header_without_name", "[\n" + kInstances,
                  ":1:2: \"[\" starts a table header, but its name cannot start with the end of the line"},
             // The parser's test for a space has no answer for this letter (nor for U+00A1 to
             // U+0499 and U+FB26 to U+FEFE): found where no letter belongs, before it asks.
             Case{"letter_outside_quotes", "\xD1\x98\n" + kInstances,
                  ":1:1: the character '\xD1\x98' (U+0458) belongs inside quotes or a comment"},
             // The parser reads a value without quotes up to a space, quotes included; where an
             // array needs a value it would read "}" as one.
             Case{"letter_after_a_number", kInstances + "\n[settings]\nrate = 4\"\xD2\x96\"\n",
                  ":21:10: the character '\xD2\x96' (U+0496) belongs inside quotes or a comment"},
             // The parser's tree is walked by recursion: a header of 20000 parts ended the process
             // on its stack, so it is refused at the 65th level.
             Case{"deep_header", kInstances + "\n" + deepHeader, ":20:129: this key or value lies more than 64 levels deep"},
             Case{"brace_in_array", "connections = [}\n" + kInstances, ":1:16: '}' where this array needs a value or ']'"},
             Case{"fault_before_header", "colour = 'red\n[\n" + kInstances, ":1:14: Error while parsing literal string"},
             Case{"unknown_instance", wire + "gate.midiOut -> nobody.midiIn\"]\n" + kInstances,
                  ":1:16: unknown instance \"nobody\""},
             Case{"unknown_pin", wire + "gate.midiOut -> router.midiInn\"]\n" + kInstances,
                  ":1:16: instance \"router\" (processor \"qz Sievelet\") has no pin \"midiInn\""},
             Case{"direction", wire + "router.midiIn -> gate.midiOut\"]\n" + kInstances,
                  ":1:16: router.midiIn (processor in, midi) is an input: a connection starts at an output"},
             Case{"to_an_output", wire + "gate.mirrorOut -> gate.mirrorOut\"]\n" + kInstances,
                  ":1:16: gate.mirrorOut (processor out, bool) is an output: a connection ends at an input"},
             Case{"data_type", wire + "gate.mirrorOut -> router.midiIn\"]\n" + kInstances,
                  ":1:16: gate.mirrorOut (processor out, bool) cannot feed router.midiIn (processor in, midi): "
                  "the data types differ"},
             Case{"two_sources",
                  "connections = [\"button.hover -> gate.noteGate\", \"gate.mirrorOut -> gate.noteGate\"]\n" +
                      kInstances,
                  ":1:49: gate.noteGate has two sources, button.hover on line 1 and gate.mirrorOut: a value input "
                  "takes one source (audio inputs sum, MIDI inputs merge)"},
             Case{"unknown_module", kInstances + "\n[[instance]]\nname = \"x\"\nmodule = \"quadrel\"\nkind = \"panel\"\n",
                  ":22:10: unknown module \"quadrel\" (name it in [modules])"},
             Case{"unknown_class",
                  kInstances + "\n[[instance]]\nname = \"x\"\nmodule = \"orbelle\"\nkind = \"processor\"\nclass = \"Nope\"\n",
                  ":24:9: module \"orbelle\" has no processor class \"Nope\""},
             Case{"missing_module_file", "[modules]\nnone = 'Nothing.pmx'\n", ":2:8: module \"none\": "},
             Case{"unknown_key", kInstances + "colour = \"red\"\n", ":19:10: unknown key \"colour\" in an [[instance]]"},
             Case{"no_modules", "[settings]\nrate = 48000\n", ":1:1: the patch has no [modules] table"},
             Case{"rate_range", "[settings]\nrate = 0\n" + kInstances, ":2:8: \"rate\" is 0, outside 1000 to 768000"},
             Case{"block_type", "[settings]\nblock = \"big\"\n" + kInstances, ":2:9: \"block\" must be a whole number, not "},
             Case{"seconds_range", "[settings]\nseconds = 0\n" + kInstances,
                  ":2:11: \"seconds\" must lie above 0 and at most 1000000000"},
             Case{"value_type", kInstances + "\n[[event]]\nat = 0\nto = \"gate.midiChannel\"\nvalue = \"two\"\n",
                  ":23:9: pin \"midiChannel\" is int: its value is a whole number, not text"},
             Case{"value_limits", kInstances + "\n[[event]]\nat = 0\nto = \"gate.midiChannel\"\nvalue = 17\n",
                  ":23:9: value 17 of pin \"midiChannel\" is above its maximum 16"},
             Case{"event_to_output", kInstances + "\n[[event]]\nat = 0\nto = \"gate.mirrorOut\"\nvalue = true\n",
                  ":22:6: gate.mirrorOut (processor out, bool) is an output: events go to inputs"},
             Case{"two_links", kInstances + "\n[[instance]]\nname = \"gate2\"\nmodule = \"orbelle\"\nkind = \"processor\"\n",
                  ":15:1: panel \"button\": processors \"gate\" and \"gate2\" are both of its class"},
             Case{"script_on_processor", kInstances + "\n[[script]]\nat = 0\npanel = \"gate\"\ndo = \"down\"\n",
                  ":22:9: \"gate\" is a processor: scripts drive panels"},
             Case{"record_an_input", kInstances + "\n[[record]]\nfrom = \"router.audioIn\"\nfile = \"x.wav\"\n",
                  ":21:8: router.audioIn (processor in, audio) is not an audio output"},
             // [live] is read with the rest, through the same screen.
             Case{"live_letter_outside_quotes", kInstances + "\n[live]\noutputs = [\"router.audioOut1\"] \xD1\x98\n",
                  ":21:32: the character '\xD1\x98' (U+0458) belongs inside quotes or a comment"},
             Case{"live_unknown_key", kInstances + "\n[live]\ncolour = \"red\"\n",
                  ":21:10: unknown key \"colour\" in [live] (known: outputs, inputs, midi)"},
             Case{"live_not_an_output", kInstances + "\n[live]\noutputs = [\"router.audioIn\"]\n",
                  ":21:12: \"router.audioIn\" is not an audio output, which \"outputs\" lists"},
             Case{"live_panel", kInstances + "\n[live]\ninputs = [\"button.pressed\"]\n",
                  ":21:11: \"button.pressed\": \"button\" is a panel; live ports belong to processors"},
             Case{"live_twice", kInstances + "\n[live]\nmidi = [\"router.midiIn\", \"router.midiIn\"]\n",
                  ":21:26: \"router.midiIn\" is listed twice in \"midi\""},
         }) {
        // The case name is printed with each failure, since every case shares the same EXPECT.
        EXPECT_THAT(readError(c.name, c.text), HasSubstr(c.expected)) << c.name;
    }
}

TEST(PatchReader, TextAfterALineEndingBackslashMayStartWithAnyLetter)
{
    // The letters the parser cannot ask about reach it written as escapes, to the same value.
    const auto labelBytes = [](const std::string& name, const std::string& value) {
        // The value goes to the panel pin button.text, and the check below finds that event among
        // the patch's actions, with its bytes.
        const pmhost::Patch patch = pmhost::readPatchFile(
            pmtest::writePatch(name, kInstances + "\n[[event]]\nat = 0\nto = \"button.text\"\nvalue = " + value + "\n"));
        EXPECT_EQ(patch.actions.size(), 1u);
        return patch.actions.empty() ? std::vector<uint8_t>{} : patch.actions[0].bytes;
    };
    const std::vector<uint8_t> plain = labelBytes("label_plain", "\"\xC3\x9C" "ber\"");
    // In a multi-line basic string, a line-ending backslash drops the newline and the indentation,
    // so the continued text must give the plain string's bytes.
    EXPECT_EQ(labelBytes("label_continued", "\"\"\"\\\n    \xC3\x9C" "ber\"\"\""), plain);
    // A different first letter must give different bytes, so the equality above cannot come from
    // two empty results.
    EXPECT_NE(plain, labelBytes("label_other", "\"Uber\""));
}

TEST(PatchReader, AnAudioFileAtAnotherRateNamesBothRatesUnlessTheInputConvertsIt)
{
    // Writes two frames of 0.25 in each channel at the given rate, enough for the reader to know
    // the file's rate and channel count.
    const auto wav = [](const std::string& name, int32_t rate, int32_t channels) {
        const std::filesystem::path file = pmtest::patchFolder() / name;
        pmhost::io::WavWriter writer(file, rate, channels);
        const std::vector<float> frames(size_t(2 * channels), 0.25f);
        writer.write(frames.data(), 2);
        writer.close();
        return file;
    };
    const std::filesystem::path tone = wav("tone44k.wav", 44100, 2);
    const std::filesystem::path slow = wav("tone1k.wav", 1000, 1);
    const std::filesystem::path wide = wav("wide44k.wav", 44100, 200);
    // The file is named relative to the patch, while the expected messages give its full path.
    const std::string feed = "\n[[input]]\nto = \"router.audioIn\"\nfile = 'tone44k.wav'\n";
    const std::string rates = tone.string() + " is at 44100 Hz but the patch runs at 48000 Hz";
    struct Case {
        std::string name;
        std::string text;
        std::string expected;
    };
    for (const Case& c : {
             Case{"wav_rate", kInstances + feed, ":22:8: " + rates + ": set resample = true on this [[input]]"},
             Case{"wav_rate_kept", kInstances + feed + "resample = false\n", ":22:8: " + rates + ": set resample"},
             Case{"resample_text", kInstances + feed + "resample = \"yes\"\n",
                  ":23:12: \"resample\" is true or false, not text"},
             Case{"resample_signal",
                  kInstances + "\n[[input]]\nto = \"router.audioIn\"\nsignal = \"sine:440\"\nresample = true\n",
                  ":23:12: \"resample\" converts an audio file's rate, not a signal's"},
             Case{"ratio_too_far",
                  "[settings]\nrate = 768000\n" + kInstances +
                      "\n[[input]]\nto = \"router.audioIn\"\nfile = 'tone1k.wav'\nresample = true\n",
                  ":24:8: " + slow.string() + " is at 1000 Hz but the patch runs at 768000 Hz and cannot be "
                      "converted: 1000 Hz and 768000 Hz are more than a factor of 256 apart"},
             Case{"too_many_channels",
                  kInstances + "\n[[input]]\nto = \"router.audioIn\"\nfile = 'wide44k.wav'\nresample = true\n",
                  ":22:8: " + wide.string() + " is at 44100 Hz but the patch runs at 48000 Hz and cannot be "
                      "converted: 200 channels: the converter takes at most 128"},
             Case{"wav_channel", "[settings]\nrate = 44100\n" + kInstances + feed + "channel = 3\n",
                  ":25:11: \"channel\" is 3, outside 1 to 2"},
         })
        EXPECT_THAT(readError(c.name, c.text), HasSubstr(c.expected)) << c.name;

    // Allowed: the file's length is counted at the patch's rate.
    const pmhost::Patch converted =
        pmhost::readPatchFile(pmtest::writePatch("wav_resampled", kInstances + feed + "resample = true\n"));
    ASSERT_EQ(converted.inputFiles.size(), 1u);
    // 2 × 48000 / 44100 ≈ 2.18 frames, counted as 2.
    EXPECT_EQ(converted.inputFiles[0].samples, 2);  // 2 frames at 44.1 kHz: 2.18 at 48 kHz
    EXPECT_EQ(converted.inputFiles[0].convertedFrom, 44100);
}

} // namespace
