// pmhost apply on the Gain example: files of each shape and format through a chain, each output
// checked sample by sample; a batch with a file that fails; outputs refused before the run;
// dither only where the format gets shorter; the patch it prints reads back as a patch;
// standard input and output; the chain's syntax.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/apply_command.h"
#include "commands/apply_request.h"
#include "core/host_error.h"
#include "io/audio_file_reader.h"
#include "io/wav_file.h"
#include "patch/patch_reader.h"

namespace {

using pmhost::io::SampleFormat;
using testing::HasSubstr;
namespace fs = std::filesystem;

// A relative path, so it resolves against the folder the tests run in.
const std::string kGain = "examples/Gain.pmx";

// Channel c's value at frame i: on the 16-bit grid, a multiple of 4 steps, so that halving
// and quartering stay on it; the second channel differs from the first.
float gridValue(int32_t c, int64_t i)
{
    // (i * 37 + c * 1001) % 2001 - 1000 spans -1000..1000 for non-negative i. For example, i = 1,
    // c = 0 gives -963, or -3852 / 32768. The first channel is thus a multiple of 4 steps and at
    // most 4000 steps from zero. The second, times -0.5, is a multiple of 2 steps with the sign
    // flipped.
    const auto k = static_cast<float>((i * 37 + c * 1001) % 2001 - 1000);
    return k * 4.0f / 32768.0f * (c == 0 ? 1.0f : -0.5f);
}

// On the 24-bit grid, all of its bits in use.
float fineValue(int32_t, int64_t i)
{
    // The product taken mod 2^24, less 2^23, spans -8388608..8388607. Divided by 2^23 it is an
    // exact 24-bit value in [-1, 1); i = 0 gives -1.0.
    const auto k = static_cast<float>((i * 2654435761LL) % 16777216 - 8388608);
    return k / 8388608.0f;
}

// Each test works in a folder of its own, named after the test, under the working directory.
class Apply : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::absolute("apply_test") / test->name();
        // Clears what a failed earlier run left, since TearDown keeps the folder whenever a test
        // fails.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(dir_);
    }

    // Writes `frames` frames of `value` at `rate`, interleaved, in one call, and returns the
    // file's path.
    fs::path write(const std::string& name, int32_t channels, SampleFormat format, float (*value)(int32_t, int64_t),
                   int64_t frames = 3000, int32_t rate = 44100)
    {
        // Interleaved: frame i, channel c sits at i * channels + c.
        std::vector<float> samples(static_cast<size_t>(frames * channels));
        for (int64_t i = 0; i < frames; ++i)
            for (int32_t c = 0; c < channels; ++c)
                samples[static_cast<size_t>(i * channels + c)] = value(c, i);
        pmhost::io::WavWriter writer(dir_ / name, rate, channels, format, pmhost::io::WriteMode::Whole, false);
        writer.write(samples.data(), frames);
        writer.close();
        return dir_ / name;
    }

    // pmhost apply with `words`; the status, what it printed in `out_` and `err_`.
    int apply(std::vector<std::string> words, const std::string& standardInput = {})
    {
        // Clearing all three streams makes each check see only this call's output. Dither test
        // relies on this when it reads out_ after its second run.
        out_.str({});
        err_.str({});
        standardOutput_.str({});
        // With no standard input given, the stream is empty.
        std::istringstream in(standardInput);
        return pmhost::runApply(pmhost::parseApplyArguments(words), false, out_, err_, in, standardOutput_);
    }

    // Temporary files anywhere under the test's folder.
    std::vector<fs::path> temporaries() const
    {
        std::vector<fs::path> found;
        // Recursive, so outputs written into subfolders are counted too. Any name holding
        // ".partial-" counts.
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (e.path().filename().string().find(".partial-") != std::string::npos)
                found.push_back(e.path());
        return found;
    }

    fs::path dir_;
    // standardOutput_ takes the audio bytes written for "-o -"; out_ and err_ take the messages.
    std::ostringstream out_, err_, standardOutput_;
};

// Each output's samples are its input's times `factor`, exactly; its sample format as said.
void expectScaled(const fs::path& input, const fs::path& output, float factor, int32_t bits)
{
    // The comparison is exact float equality. It holds because the inputs lie on their format's
    // grid and each factor is a power of two.
    const pmhost::io::AudioData in = pmhost::io::readAudioFile(input);
    const pmhost::io::AudioData out = pmhost::io::readAudioFile(output);
    EXPECT_EQ(out.channels, in.channels);
    EXPECT_EQ(out.sampleRate, in.sampleRate);
    ASSERT_EQ(out.frames, in.frames);
    // Confirms the output's sample format, not just its values.
    EXPECT_EQ(pmhost::io::probeAudioFile(output).bits, bits);
    size_t differ = 0;
    for (size_t i = 0; i < in.samples.size(); ++i)
        differ += out.samples[i] != in.samples[i] * factor;
    EXPECT_EQ(differ, 0u) << output;
}

// One file's run. `chain` holds the words before the input, `factor` is the product of the chain's
// gains, and `bits` is the expected output width.
struct Case {
    const char* name;
    int32_t channels;
    SampleFormat format;
    float (*value)(int32_t, int64_t);
    std::vector<std::string> chain;
    std::string output;
    float factor;
    int32_t bits;
};

TEST_F(Apply, FilesOfEachShapeComeOutScaledInTheirOwnFormat)
{
    // "chain of two" expects 0.5 x 0.5 = 0.25. "default value" passes no --set and expects 0.5
    // from the module's own default.
    const std::vector<Case> cases{
        {"mono", 1, SampleFormat::Pcm16, gridValue, {kGain, "--set", "gain=0.25"}, "mono_out.wav", 0.25f, 16},
        {"stereo", 2, SampleFormat::Float32, gridValue, {kGain, "-s", "gain=0.5"}, "stereo_out.wav", 0.5f, 32},
        {"24-bit kept exact", 1, SampleFormat::Pcm24, fineValue, {kGain, "--set", "gain=1"}, "exact.wav", 1.0f, 24},
        {"FLAC out", 2, SampleFormat::Pcm16, gridValue, {kGain, "--set", "gain=1"}, "out.flac", 1.0f, 16},
        {"chain of two", 1, SampleFormat::Pcm16, gridValue,
         {kGain, "--set", "gain=0.5", kGain, "--set", "gain=0.5"}, "chain.wav", 0.25f, 16},
        {"default value", 1, SampleFormat::Float32, gridValue, {kGain}, "default.wav", 0.5f, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = write(std::string(c.name) + ".wav", c.channels, c.format, c.value);
        std::vector<std::string> words = c.chain;
        // The input and -o come after the chain, so every --set binds to the module before it.
        words.insert(words.end(), {input.string(), "-o", (dir_ / c.output).string()});
        ASSERT_EQ(apply(words), 0) << err_.str();
        expectScaled(input, dir_ / c.output, c.factor, c.bits);
        // Only "chain of two" has more than 3 chain words (6), so only it expects "Gain.pmx ->
        // Gain.pmx" in the summary.
        EXPECT_THAT(out_.str(), HasSubstr("applied Gain.pmx" + std::string(c.chain.size() > 3 ? " -> Gain.pmx" : "") +
                                          " to 1 file: 1 written"));
    }
    // A FLAC stream begins with the four bytes "fLaC"; this checks the extension chose the
    // container.
    std::ifstream flac(dir_ / "out.flac", std::ios::binary);
    char magic[4] = {};
    flac.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "fLaC");
    // Every successful write leaves no temporary file behind.
    EXPECT_THAT(temporaries(), testing::IsEmpty());
}

TEST_F(Apply, ABatchGoesOnPastAFileThatFails)
{
    const fs::path a = write("a.wav", 1, SampleFormat::Pcm16, gridValue);
    // c is stereo and 70000 frames long, unlike the 3000-frame a.
    const fs::path c = write("c.wav", 2, SampleFormat::Pcm16, gridValue, 70000);
    std::ofstream(dir_ / "broken.wav") << "not audio";
    const fs::path outputs = dir_ / "outputs";
    // A -o ending in "/" names a folder, and each output keeps its input's name there. The status
    // is 1 because one file failed, though the others were written.
    EXPECT_EQ(apply({kGain, "--set", "gain=0.5", a.string(), (dir_ / "broken.wav").string(), c.string(), "-o",
                     outputs.string() + "/", "-j", "2"}),
              1);
    EXPECT_THAT(err_.str(), HasSubstr("broken.wav: cannot read the audio file"));
    EXPECT_THAT(out_.str(), HasSubstr("to 3 files: 2 written, 1 failed"));
    expectScaled(a, outputs / "a.wav", 0.5f, 16);
    expectScaled(c, outputs / "c.wav", 0.5f, 16);
    // The failed input leaves no output at all.
    EXPECT_FALSE(fs::exists(outputs / "broken.wav"));
    EXPECT_THAT(temporaries(), testing::IsEmpty());
}

TEST_F(Apply, OutputsItCannotWriteAreRefusedBeforeTheRun)
{
    const fs::path input = write("in.wav", 1, SampleFormat::Float32, gridValue);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"-o", (dir_ / "out.mp3").string()}, "\".mp3\" is not a type of audio file pmhost writes"},
        {{"-o", (dir_ / "out").string()}, "a name with no extension"},
        {{"-o", (dir_ / "out.flac").string(), "--format", "float32"}, "FLAC holds pcm16 or pcm24, not float32"},
        {{"-o", input.string()}, "would overwrite the input file"},
    };
    for (const auto& [options, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> words{kGain, input.string()};
        words.insert(words.end(), options.begin(), options.end());
        // A refusal may come as status 1 with the message on err_ or as a thrown HostError; either
        // passes.
        try {
            EXPECT_EQ(apply(words), 1);
            EXPECT_THAT(err_.str(), HasSubstr(message));
        } catch (const pmhost::HostError& e) {
            EXPECT_THAT(e.what(), HasSubstr(message));
        }
    }
    // Only in.wav remains: no refused case wrote anything.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(Apply, DitherOnlyWhereTheFormatGetsShorter)
{
    const fs::path input = write("in24.wav", 1, SampleFormat::Pcm24, fineValue, 20000);
    // The first run dithers by default. The second passes --no-dither, and the check below reads
    // only its output.
    ASSERT_EQ(apply({kGain, "--set", "gain=1", input.string(), "-o", (dir_ / "d16.wav").string(), "--format", "pcm16"}), 0);
    ASSERT_EQ(apply({kGain, "--set", "gain=1", input.string(), "-o", (dir_ / "r16.wav").string(), "--format", "pcm16",
                     "--no-dither"}),
              0);
    EXPECT_THAT(out_.str(), testing::Not(HasSubstr("dithered")));
    const pmhost::io::AudioData in = pmhost::io::readAudioFile(input);
    const pmhost::io::AudioData dithered = pmhost::io::readAudioFile(dir_ / "d16.wav");
    const pmhost::io::AudioData rounded = pmhost::io::readAudioFile(dir_ / "r16.wav");
    ASSERT_EQ(dithered.samples.size(), in.samples.size());
    ASSERT_EQ(rounded.samples.size(), in.samples.size());
    size_t offGrid = 0, apart = 0;
    for (size_t i = 0; i < in.samples.size(); ++i) {
        // The nearest 16-bit value, rounding halves up and clamped to -32768..32767. For example,
        // an input of 1.5 / 32768 gives floor(2.0) = 2, so 2 / 32768.
        const float nearest = std::clamp(std::floor(in.samples[i] * 32768.0f + 0.5f), -32768.0f, 32767.0f) / 32768.0f;
        // The undithered file must match plain rounding on every sample. The dithered one must
        // differ on over a tenth of them yet stay within 1.5 steps of the input.
        offGrid += rounded.samples[i] != nearest;
        apart += dithered.samples[i] != nearest;
        EXPECT_LE(std::abs(dithered.samples[i] - in.samples[i]), 1.5f / 32768.0f);
    }
    EXPECT_EQ(offGrid, 0u);
    EXPECT_GT(apart, in.samples.size() / 10);
}

TEST_F(Apply, ThePrintedPatchReadsBackAsThePatchItRuns)
{
    const fs::path input = write("st.wav", 2, SampleFormat::Pcm24, fineValue);
    // --print-patch only prints: x.wav is never written. Two modules on a stereo file give each
    // channel its own chain.
    ASSERT_EQ(apply({kGain, "--set", "gain=0.5", kGain, input.string(), "-o", "x.wav", "--print-patch"}), 0);
    const std::string text = out_.str();
    EXPECT_THAT(text, HasSubstr("each through a chain of its own"));
    EXPECT_THAT(text, HasSubstr("\"gain_2.audioOut -> gain2_2.audioIn\""));
    // The format follows the pcm24 input, and no dither is needed since nothing gets shorter.
    EXPECT_THAT(text, HasSubstr("format = \"pcm24\"\ndither = false"));
    const pmhost::Patch patch = pmhost::parsePatch(text, "printed.toml", fs::current_path());
    // 2 modules x 2 channels make 4 instances, with one audio feed per channel and a single output
    // fed from both.
    EXPECT_EQ(patch.instances.size(), 4u);
    EXPECT_EQ(patch.audioFeeds.size(), 2u);
    EXPECT_EQ(patch.settings.sampleRate, 44100);
    ASSERT_EQ(patch.outputs.size(), 1u);
    EXPECT_EQ(patch.outputs[0].from.size(), 2u);
    EXPECT_FALSE(patch.outputs[0].dither);
    EXPECT_FALSE(fs::exists("x.wav"));
}

TEST_F(Apply, StandardInputToStandardOutput)
{
    const fs::path input = write("in.wav", 1, SampleFormat::Pcm16, gridValue);
    std::ifstream file(input, std::ios::binary);
    // The whole file's bytes become standard input.
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    // "-" as the input and as -o selects standard input and output. The report then goes to err_,
    // leaving out_ empty, and the audio goes to standardOutput_.
    ASSERT_EQ(apply({kGain, "--set", "gain=0.5", "-", "-o", "-"}, bytes), 0) << err_.str();
    EXPECT_THAT(err_.str(), HasSubstr("standard input -> standard output: 1 channel"));
    EXPECT_EQ(out_.str(), "");
    // Saved to a file so it can be read back and compared like any output.
    std::ofstream(dir_ / "piped.wav", std::ios::binary) << standardOutput_.str();
    expectScaled(input, dir_ / "piped.wav", 0.5f, 16);
}

TEST(ApplyArguments, ValuesBelongToTheModuleBeforeThem)
{
    // "--class k" sets the first module's identifier and "-s" acts as "--set". "b.PMX" starts a
    // second module, and "-" is taken as an input.
    const pmhost::ApplyRequest r = pmhost::parseApplyArguments(
        {"A.pmx", "--set", "x=1", "--class", "k", "b.PMX", "-s", "y=2", "--set", "z=3", "in.wav", "-", "-o", "o/", "-j", "3"});
    ASSERT_EQ(r.chain.size(), 2u);
    EXPECT_EQ(r.chain[0].values, std::vector<std::string>{"x=1"});
    EXPECT_EQ(r.chain[0].identifier, "k");
    EXPECT_EQ(r.chain[1].values, (std::vector<std::string>{"y=2", "z=3"}));
    EXPECT_EQ(r.inputs, (std::vector<fs::path>{"in.wav", "-"}));
    EXPECT_EQ(r.jobs, 3u);

    // Each word list must be refused by parsing alone, with a message containing the paired text.
    const std::vector<std::pair<std::vector<std::string>, std::string>> errors{
        {{"--set", "x=1", "A.pmx", "in.wav", "-o", "o.wav"}, "belongs to a module"},
        {{"in.wav", "A.pmx", "-o", "o.wav"}, "comes before any module"},
        {{"A.pmx", "-o", "o.wav"}, "no input file"},
        {{"A.pmx", "in.wav"}, "no output"},
        {{"A.pmx", "in.wav", "-o", "o.wav", "-j", "0"}, "expected a whole number from 1"},
        {{"A.pmx", "in.wav", "-o", "o.wav", "--format", "pcm8"}, "expected pcm16, pcm24 or float32"},
        {{"A.pmx", "in.wav", "-o"}, "-o needs"},
    };
    for (const auto& error : errors)
        EXPECT_THAT([&] { pmhost::parseApplyArguments(error.first); },
                    testing::ThrowsMessage<pmhost::HostError>(HasSubstr(error.second)));
}

TEST(ApplyArguments, ValuesAreCheckedAgainstThePinsBeforeAnyFile)
{
    std::ostringstream out, err, data;
    std::istringstream in;
    // An unknown pin name, a value that is not a number, and an audio pin. Each error names the
    // pin, and is thrown before the missing nothing.wav is ever opened.
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{
             {"volume=1", "volume"}, {"gain=loud", "gain"}, {"audioOut=1", "audioOut"}}) {
        EXPECT_THAT(
            [&] {
                pmhost::runApply(pmhost::parseApplyArguments({kGain, "--set", c.first, "nothing.wav", "-o", "x.wav"}),
                                 false, out, err, in, data);
            },
            testing::ThrowsMessage<pmhost::HostError>(HasSubstr(c.second)));
    }
    // The refused run created no output.
    EXPECT_FALSE(fs::exists("x.wav"));
}

} // namespace
