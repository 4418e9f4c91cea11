// A run's session, through the Gain example: a stereo file feeding two inputs is read once and
// its channels reach the right inputs; a record of two pins is one interleaved file; the length
// of a run follows its longest file unless `seconds` says otherwise, and the summary says when
// that cuts or pads a file; 16-bit files carry their dither and come out the same bytes every
// run and on every platform; a file at another rate is converted to the tone it holds, the
// channels no input takes left out, within a bound on every platform; FLAC and Ogg files are
// read on every platform; a run that fails leaves no partial file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <iterator>
#include <set>
#include <sstream>

#include "commands/patch_command.h"
#include "core/host_error.h"
#include "io/wav_file.h"
#include "patch/patch_reader.h"
#include "session/offline_run.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using testing::HasSubstr;

class Session : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::absolute("session_test") / test->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        if (!HasFailure())
            std::filesystem::remove_all(dir_);
    }

    // A file of `frames` frames whose channel c holds value(c, frame).
    template <class Value>
    void writeAudio(const std::string& name, int32_t rate, int32_t channels, int64_t frames, Value value)
    {
        std::vector<float> samples(static_cast<size_t>(frames * channels));
        for (int64_t i = 0; i < frames; ++i)
            for (int32_t c = 0; c < channels; ++c)
                samples[static_cast<size_t>(i * channels + c)] = value(c, i);
        pmhost::io::WavWriter writer(dir_ / name, rate, channels);
        writer.write(samples.data(), frames);
        writer.close();
    }

    // A patch of Gain instances (their gain at its default, 0.5) with `body` after them.
    pmhost::Patch patch(const std::string& instances, const std::string& body)
    {
        const std::string gain = std::filesystem::absolute("examples/Gain.pmx").generic_string();
        std::string text = "[modules]\ngain = '" + gain + "'\n";
        std::istringstream names(instances);
        for (std::string name; names >> name;)
            text += "\n[[instance]]\nname = \"" + name + "\"\nmodule = \"gain\"\nkind = \"processor\"\n";
        text += body;
        const std::filesystem::path file = dir_ / "patch.toml";
        std::ofstream(file, std::ios::binary) << text;
        return pmhost::readPatchFile(file);
    }

    pmhost::OfflineResult run(const pmhost::Patch& p, std::optional<double> seconds = {})
    {
        pmhost::OfflineOptions options;
        options.outputFolder = dir_ / "out";
        options.seconds = seconds;
        return pmhost::runOffline(p, options);
    }

    std::filesystem::path dir_;
};

std::vector<char> bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// FNV-1a, 64 bits: a file's bytes in one number to compare across platforms.
uint64_t hashOf(const std::vector<char>& bytes)
{
    uint64_t h = 14695981039346656037ULL;
    for (char c : bytes) {
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

TEST_F(Session, AStereoFileIntoTwoInputsIsReadOnceIntoOneInterleavedRecord)
{
    writeAudio("stereo.wav", 48000, 2, 1000, [](int32_t c, int64_t i) { return c == 0 ? 0.25f : -float(i) / 1000; });
    const pmhost::Patch p = patch("left right", R"(
[[input]]
to = "left.audioIn"
file = "stereo.wav"
channel = 1
[[input]]
to = "right.audioIn"
file = "stereo.wav"
channel = 2
[[record]]
from = ["right.audioOut", "left.audioOut"]
file = "both.wav"
)");
    ASSERT_EQ(p.audioFeeds.size(), 2u);
    EXPECT_EQ(p.audioFeeds[0].file, p.audioFeeds[1].file);  // one header for both inputs
    const pmhost::OfflineResult r = run(p);
    EXPECT_EQ(r.filesRead, 1u);
    EXPECT_EQ(r.samples, 1000);  // the file's length: no `seconds`
    const pmhost::io::AudioData both = pmhost::io::readAudioFile(dir_ / "out" / "both.wav");
    ASSERT_EQ(both.channels, 2);
    ASSERT_EQ(both.frames, 1000);
    for (int64_t i = 0; i < both.frames; i += 111) {
        EXPECT_EQ(both.samples[size_t(2 * i)], -0.5f * float(i) / 1000) << i;
        EXPECT_EQ(both.samples[size_t(2 * i + 1)], 0.125f) << i;
    }
    ASSERT_EQ(r.outputs.size(), 2u);
    EXPECT_EQ(r.outputs[0].pin, "right.audioOut");
    EXPECT_EQ(r.outputs[1].file, "both.wav");
}

TEST_F(Session, AFileOfMoreChannelsThanThePatchReadsIsExplainedInTheSummary)
{
    writeAudio("three.wav", 48000, 3, 480, [](int32_t c, int64_t) { return 0.1f * static_cast<float>(c + 1); });
    const std::string one = "\n[[input]]\nto = \"a.audioIn\"\nfile = \"three.wav\"\n";
    const std::string third = "\n[[input]]\nto = \"b.audioIn\"\nfile = \"three.wav\"\nchannel = 3\n";
    const std::string all = one + "\n[[input]]\nto = \"b.audioIn\"\nfile = \"three.wav\"\nchannel = 2\n" +
                            "\n[[input]]\nto = \"c.audioIn\"\nfile = \"three.wav\"\nchannel = 3\n";
    struct Case {
        std::string inputs;
        std::string said;  // empty: nothing said
    };
    for (const Case& c :
         {Case{one, "three.wav has 3 channels: the patch reads channel 1 only (channels 2 and 3 are not used"},
          Case{one + third, "three.wav has 3 channels: the patch reads channels 1 and 3 only (channel 2 is not used"},
          Case{all, ""}}) {
        patch("a b c", c.inputs);
        pmhost::PatchRequest request;
        request.file = dir_ / "patch.toml";
        request.outputFolder = dir_ / "out";
        std::ostringstream out, progress;
        pmhost::runPatch(request, out, progress);
        if (c.said.empty())
            EXPECT_THAT(out.str(), testing::Not(HasSubstr("not used"))) << c.inputs;
        else
            EXPECT_THAT(out.str(), HasSubstr(c.said)) << c.inputs;
    }
}

TEST_F(Session, TheLengthFollowsTheLongestFileAndTheSummarySaysWhatSecondsCutsOrPads)
{
    writeAudio("short.wav", 48000, 1, 480, [](int32_t, int64_t) { return 0.5f; });
    writeAudio("long.wav", 48000, 1, 960, [](int32_t, int64_t) { return 0.5f; });
    const std::string inputs = "\n[[input]]\nto = \"a.audioIn\"\nfile = \"short.wav\"\n"
                               "[[input]]\nto = \"b.audioIn\"\nfile = \"long.wav\"\n";
    struct Case {
        std::string settings;
        int64_t samples;
        std::vector<std::string> said;
    };
    for (const Case& c : {Case{"", 960, {}}, Case{"[settings]\ntail = 0.01\n", 1440, {}},
                          Case{"[settings]\nseconds = 0.015\n", 720,
                               {"short.wav (0.010 s) ends before the run: 0.005 s of silence follow it",
                                "long.wav (0.020 s) is cut at 0.015 s"}}}) {
        patch("a b", inputs + c.settings);  // writes patch.toml
        pmhost::PatchRequest request;
        request.file = dir_ / "patch.toml";
        request.outputFolder = dir_ / "out";
        std::ostringstream out;
        std::ostringstream progress;
        pmhost::runPatch(request, out, progress);
        EXPECT_THAT(out.str(), HasSubstr(": " + std::to_string(c.samples) + " samples")) << c.settings;
        for (const std::string& s : c.said)
            EXPECT_THAT(out.str(), HasSubstr(s)) << c.settings;
        if (c.said.empty()) {
            EXPECT_THAT(out.str(), testing::Not(HasSubstr("silence follow"))) << c.settings;
        }
    }
}

TEST_F(Session, SixteenBitFilesAreDitheredAndTheSameBytesEveryRunAndPlatform)
{
    writeAudio("dc.wav", 48000, 1, 4800, [](int32_t, int64_t) { return 0.3f; });
    const std::string body = R"(
[[input]]
to = "g.audioIn"
file = "dc.wav"
[[record]]
from = "g.audioOut"
file = "dc.wav"
format = "pcm16"
)";
    const pmhost::Patch p = patch("g", body);
    run(p);
    const pmhost::io::AudioData dc = pmhost::io::readAudioFile(dir_ / "out" / "dc.wav");
    ASSERT_EQ(dc.frames, 4800);
    // 0.15 is 4915.2 steps: dither of one step peak to peak rounds to 4914, 4915 or 4916 at
    // random, averaging the true value.
    std::set<int> steps;
    double sum = 0;
    for (float v : dc.samples) {
        steps.insert(static_cast<int>(std::lround(v * 32768)));
        sum += v * 32768.0;
    }
    EXPECT_EQ(steps, (std::set<int>{4914, 4915, 4916}));
    EXPECT_NEAR(sum / double(dc.frames), 4915.2, 0.05);

    const std::vector<char> first = bytesOf(dir_ / "out" / "dc.wav");
    run(p);
    EXPECT_EQ(bytesOf(dir_ / "out" / "dc.wav"), first);
    // The bytes the Linux build writes; every build must write the same.
    EXPECT_EQ(hashOf(first), 0x8add2efb16308bd6ULL) << std::hex << hashOf(first);
}

// A reference tone of 1 kHz at half of full scale, 44.1 kHz, starting at 0 and rising: a rotation
// by constants written out, so every platform computes the same samples.
constexpr double kToneCos = 0x1.facfe8cded93fp-1;  // cos(2 pi 1000 / 44100)
constexpr double kToneSin = 0x1.22cdeabec443dp-3;  // sin(2 pi 1000 / 44100)

std::vector<float> referenceTone(int64_t frames)
{
    std::vector<float> tone(static_cast<size_t>(frames));
    double x = 1;
    double y = 0;
    for (float& v : tone) {
        v = static_cast<float>(0.5 * y);
        const double next = x * kToneCos - y * kToneSin;
        y = x * kToneSin + y * kToneCos;
        x = next;
    }
    return tone;
}

// A tone's frequency in Hz from its rising zero crossings in [from, to), each placed between its
// two samples by linear interpolation.
double frequencyOf(const std::vector<float>& x, size_t from, size_t to, double rate)
{
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i) {
        if (!(x[i - 1] < 0 && x[i] >= 0))
            continue;
        const double at = double(i - 1) + double(x[i - 1]) / (double(x[i - 1]) - double(x[i]));
        if (first < 0)
            first = at;
        last = at;
        ++crossings;
    }
    return crossings < 2 ? 0 : (crossings - 1) / (last - first) * rate;
}

TEST_F(Session, AFileAtAnotherRateIsConvertedToItsToneWithinTheBoundOnEveryPlatform)
{
    // One second of the tone at 44.1 kHz in the first channel, its opposite in the third, and
    // loud noise in the second, which no input takes, into a 48 kHz patch: channels 1 and 3
    // through a Gain of 0.5 into one record.
    const std::vector<float> tone = referenceTone(44100);
    uint32_t noise = 1;
    writeAudio("tone44k.wav", 44100, 3, 44100, [&](int32_t c, int64_t i) {
        noise = noise * 1664525u + 1013904223u;
        return c == 0 ? tone[size_t(i)] : c == 2 ? -tone[size_t(i)] : float(int32_t(noise)) * 0x1p-31f;
    });
    patch("left right", R"(
[[input]]
to = "left.audioIn"
file = "tone44k.wav"
resample = true
[[input]]
to = "right.audioIn"
file = "tone44k.wav"
channel = 3
resample = true
[[record]]
from = ["left.audioOut", "right.audioOut"]
file = "tone48k.wav"
)");
    pmhost::PatchRequest request;
    request.file = dir_ / "patch.toml";
    request.outputFolder = dir_ / "out";
    std::ostringstream out;
    std::ostringstream progress;
    pmhost::runPatch(request, out, progress);
    EXPECT_THAT(out.str(), HasSubstr(": 48000 samples (1.000 s) at 48000 Hz"));
    EXPECT_THAT(out.str(), HasSubstr("tone44k.wav is converted from 44100 Hz to 48000 Hz"));

    const pmhost::io::AudioData both = pmhost::io::readAudioFile(dir_ / "out" / "tone48k.wav");
    ASSERT_EQ(both.channels, 2);
    ASSERT_EQ(both.frames, 48000);
    // Away from the ends, where the converter's filter meets the file's edges, each channel is
    // the tone at 48 kHz, at its level and phase, to within the bound every build keeps: the
    // converter's filter and vector code vary by platform and processor in the last bits.
    const double step = std::atan2(kToneSin, kToneCos) * 44100 / 48000;
    double worst = 0;
    for (size_t i = 0; i < 48000; ++i) {
        ASSERT_EQ(both.samples[2 * i + 1], -both.samples[2 * i]) << i;  // the channels kept apart
        if (i >= 4800 && i < 43200)
            worst = std::max(worst, std::abs(both.samples[2 * i] - 0.25 * std::sin(step * double(i))));
    }
    EXPECT_LT(worst, 0x1p-24) << worst;
}

TEST_F(Session, FlacAndOggFilesAreReadOnEveryPlatform)
{
    // A 1 kHz tone at half of full scale in each, through a Gain of 0.5. FLAC is lossless and
    // decodes to the same bytes everywhere; Vorbis is lossy and decoded in floating point.
    struct Case {
        std::string file;
        float peakWithin;
        uint64_t hash;  // of the recording, 0: not compared
    };
    for (const Case& c : {Case{"tone1k.flac", 1e-4f, 0x37ce8064a1daecf0ULL}, Case{"tone1k.ogg", 0.03f, 0}}) {
        std::filesystem::copy_file(std::filesystem::path("expected") / c.file, dir_ / c.file,
                                   std::filesystem::copy_options::overwrite_existing);
        const pmhost::Patch p = patch("g", "[[input]]\nto = \"g.audioIn\"\nfile = \"" + c.file +
                                               "\"\n[[record]]\nfrom = \"g.audioOut\"\nfile = \"out.wav\"\n");
        const pmhost::OfflineResult r = run(p);
        EXPECT_EQ(r.samples, 4800) << c.file;
        const pmhost::io::AudioData out = pmhost::io::readAudioFile(dir_ / "out" / "out.wav");
        ASSERT_EQ(out.frames, 4800) << c.file;
        EXPECT_NEAR(frequencyOf(out.samples, 480, 4320, 48000), 1000, 0.5) << c.file;
        float peak = 0;
        for (size_t i = 480; i < 4320; ++i)
            peak = std::max(peak, std::abs(out.samples[i]));
        EXPECT_NEAR(peak, 0.25f, c.peakWithin) << c.file;
        if (c.hash) {
            const uint64_t hash = hashOf(bytesOf(dir_ / "out" / "out.wav"));
            EXPECT_EQ(hash, c.hash) << c.file << std::hex << " " << hash;
        }
    }
}

TEST_F(Session, AFailedRunLeavesNoPartialFile)
{
    // The second record cannot be written (a folder has its name): the run stops before it
    // starts, and nothing is left behind.
    std::filesystem::create_directories(dir_ / "out" / "b.wav");
    const pmhost::Patch p = patch("g", R"(
[[input]]
to = "g.audioIn"
signal = "dc:0.3"
[[record]]
from = "g.audioOut"
file = "a.wav"
[[record]]
from = "g.audioOut"
file = "b.wav"
)");
    EXPECT_THAT([&] { run(p); }, testing::ThrowsMessage<pmhost::HostError>(HasSubstr("the run left no file")));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "out"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"b.wav"});
}

TEST_F(Session, AnInputFileReplacedAfterThePatchWasReadIsRefusedNotReadPastItsChannels)
{
    // The patch takes the second channel of a stereo file; a mono file takes its place before
    // the run.
    writeAudio("in.wav", 48000, 2, 4800, [](int32_t c, int64_t) { return c == 0 ? 0.1f : 0.2f; });
    const pmhost::Patch p = patch("g", R"(
[[input]]
to = "g.audioIn"
file = "in.wav"
channel = 2
[[record]]
from = "g.audioOut"
file = "out.wav"
)");
    writeAudio("in.wav", 48000, 1, 4800, [](int32_t, int64_t) { return 0.1f; });
    EXPECT_THAT([&] { run(p); }, testing::ThrowsMessage<pmhost::HostError>(
                                     HasSubstr("in.wav: changed since the patch was read (2 channels at 48000 Hz "
                                               "then, 1 at 48000 Hz now)")));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "out.wav"));
}

TEST_F(Session, InputsThatAreNotRegularFilesAreRefusedWithTheirKind)
{
    std::filesystem::create_directories(dir_ / "folder.wav");
    EXPECT_THAT([&] { patch("g", "[[input]]\nto = \"g.audioIn\"\nfile = \"folder.wav\"\n"); },
                testing::ThrowsMessage<pmhost::HostError>(HasSubstr("folder.wav: is a folder, not the audio file")));
    EXPECT_THAT([&] { patch("g", "[[input]]\nto = \"g.audioIn\"\nfile = \"missing.wav\"\n"); },
                testing::ThrowsMessage<pmhost::HostError>(HasSubstr("missing.wav: cannot read the audio file")));
#ifndef _WIN32
    // A FIFO would make the reader wait for a writer forever.
    ASSERT_EQ(mkfifo((dir_ / "pipe.mid").c_str(), 0600), 0);
    EXPECT_THAT([&] { patch("g", "[[input]]\nto = \"g.audioIn\"\nfile = \"pipe.mid\"\n"); },
                testing::ThrowsMessage<pmhost::HostError>(HasSubstr("pipe.mid: is a FIFO, not the audio file")));
#endif
}

TEST_F(Session, MidiFileTimesPastAnyRunStayPastItInsteadOfWrapping)
{
    // One tick a quarter note at the slowest tempo, and 50000 notes each the longest delta
    // time later: the last lies near 10^19 samples, past 2^63.
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 50000; ++i)
        track.insert(track.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64});
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1, 'M', 'T', 'r', 'k'};
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<uint8_t>(track.size() >> shift));
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream(dir_ / "far.mid", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                           static_cast<std::streamsize>(file.size()));
    const std::string module = std::filesystem::absolute("modules/Sievelet.pmx").generic_string();
    const auto write = [&](const std::string& settings) {
        std::ofstream(dir_ / "midi.toml", std::ios::binary)
            << settings << "[modules]\nsieve = '" << module
            << "'\n[[instance]]\nname = \"s\"\nmodule = \"sieve\"\nkind = \"processor\"\n"
            << "[[input]]\nto = \"s.midiIn\"\nmidi_file = \"far.mid\"\n";
        return dir_ / "midi.toml";
    };
    EXPECT_THAT([&] { pmhost::readPatchFile(write("")); },
                testing::ThrowsMessage<pmhost::HostError>(HasSubstr("events lie past the longest run")));
    const pmhost::Patch p = pmhost::readPatchFile(write("[settings]\nseconds = 0.01\n"));
    ASSERT_EQ(p.messages.size(), 50000u);
    for (size_t i = 1; i < p.messages.size(); ++i)
        ASSERT_GE(p.messages[i].time.sampleAt(48000, 48000), p.messages[i - 1].time.sampleAt(48000, 48000)) << i;
    const pmhost::OfflineResult r = run(p);
    EXPECT_TRUE(r.midi.empty());  // none played at sample 0
    EXPECT_EQ(r.unusedSteps, 50000);
}

TEST_F(Session, ARunLongerThanAWavFileHoldsIsRefusedBeforeItStarts)
{
    const pmhost::Patch p = patch("g", "[settings]\nrate = 768000\nseconds = 3600\n[[record]]\nfrom = "
                                       "\"g.audioOut\"\nfile = \"huge.wav\"\n");
    EXPECT_THAT([&] { run(p); }, testing::ThrowsMessage<pmhost::HostError>(
                                     HasSubstr("\"huge.wav\": 2764800000 samples of 1 channel of float32 are more "
                                               "than a WAV or AIFF file holds")));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

} // namespace
