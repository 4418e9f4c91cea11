// Settled outputs and sleep through the engine, as `pmhost patch` runs it: patches of an
// outsider's Gain and Glide whose WAVs are checked sample for sample. A settled output keeps its
// value while its processor sleeps (and in the block of its request), a fan-in keeps the part
// of a settled source, and a sleeper wakes for a value, for a source that starts streaming, and
// for a source whose settled value changes.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "engine/engine.h"
#include "session/offline_run.h"
#include "io/wav_file.h"
#include "patch/patch_reader.h"
#include "patch_files.h"

namespace {

const std::string kModules = R"(
[modules]
kit = '{modules}/../test_modules/SettleKit.pmx'
)";

std::string instance(const std::string& name, const std::string& cls)
{
    return "\n[[instance]]\nname = \"" + name + "\"\nmodule = \"kit\"\nkind = \"processor\"\nclass = \"" + cls + "\"\n";
}

std::string event(int64_t sample, const std::string& to, const std::string& value)
{
    return "\n[[event]]\nsample = " + std::to_string(sample) + "\nto = \"" + to + "\"\nvalue = " + value + "\n";
}

std::vector<float> recorded(const std::filesystem::path& folder, const std::string& file)
{
    return pmhost::io::readAudioFile(folder / file).samples;
}

// Runs a patch as `pmhost patch` does; returns the output folder.
std::filesystem::path runPatch(const std::string& name, const std::string& text)
{
    const pmhost::Patch patch = pmhost::readPatchFile(pmtest::writePatch(name, text));
    pmhost::OfflineOptions options;
    options.outputFolder = std::filesystem::absolute("settle_out") / name;
    std::filesystem::remove_all(options.outputFolder);
    pmhost::runOffline(patch, options);
    return options.outputFolder;
}

// What Glide renders: from each (sample, target) on, a straight line over `length` samples.
std::vector<float> glideSamples(int64_t total, int32_t length, const std::map<int64_t, float>& targets)
{
    std::vector<float> out(static_cast<size_t>(total));
    float start = 0, goal = 0, current = 0;
    int32_t done = 0;
    for (int64_t t = 0; t < total; ++t) {
        if (const auto it = targets.find(t); it != targets.end()) {
            start = current;
            goal = it->second;
            done = 0;
        }
        if (done < length) {
            ++done;
            current = done == length ? goal : start + (goal - start) * (static_cast<float>(done) / length);
        }
        out[static_cast<size_t>(t)] = current;
    }
    return out;
}

// The first sample where `actual` differs from `expected`, or -1 (sizes must agree).
int64_t firstDifference(const std::vector<float>& actual, const std::vector<float>& expected)
{
    if (actual.size() != expected.size())
        return -2;
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return static_cast<int64_t>(i);
    return -1;
}

std::string around(const std::vector<float>& actual, const std::vector<float>& expected, int64_t at)
{
    std::string text;
    for (int64_t i = std::max<int64_t>(at - 2, 0); i < std::min<int64_t>(at + 3, int64_t(actual.size())); ++i)
        text += "sample " + std::to_string(i) + ": " + std::to_string(actual[size_t(i)]) + " (expected " +
                std::to_string(expected[size_t(i)]) + ")\n";
    return text;
}

#define EXPECT_SAMPLES(actual, expected)                                                              \
    do {                                                                                              \
        const int64_t at_ = firstDifference(actual, expected);                                        \
        EXPECT_EQ(at_, -1) << (at_ >= 0 ? around(actual, expected, at_) : std::string("sizes differ")); \
    } while (0)

TEST(SettledOutputs, DcThroughGainKeepsItsValueWhileTheGainSleepsAndWakesForANewGain)
{
    // Two gains in a row: the second hears of the first one's new settled value.
    const auto folder = runPatch("dc_gain", "connections = [\"g1.audioOut -> g2.audioIn\"]\n"
                                            "[settings]\nrate = 48000\nblock = 64\nseconds = 0.05\n" +
                                                kModules + instance("g1", "Gain") + instance("g2", "Gain") +
                                                "\n[[input]]\nto = \"g1.audioIn\"\nsignal = \"dc:0.5\"\n" +
                                                event(0, "g1.gain", "0.5") + event(0, "g2.gain", "0.5") +
                                                event(700, "g1.gain", "0.4") + event(1500, "g2.gain", "2.0") +
                                                "\n[[record]]\nfrom = \"g1.audioOut\"\nfile = \"g1.wav\"\n"
                                                "\n[[record]]\nfrom = \"g2.audioOut\"\nfile = \"g2.wav\"\n");
    std::vector<float> g1(2400, 0.25f), g2(2400, 0.125f);
    for (size_t i = 700; i < g1.size(); ++i) {
        g1[i] = 0.5f * 0.4f;
        g2[i] = g1[i] * 0.5f;
    }
    for (size_t i = 1500; i < g2.size(); ++i)
        g2[i] = g1[i] * 2.0f;
    EXPECT_SAMPLES(recorded(folder, "g1.wav"), g1);
    EXPECT_SAMPLES(recorded(folder, "g2.wav"), g2);
}

std::string glidePatch()
{
    return "connections = [\"glide.audioOut -> gain.audioIn\"]\n"
           "[settings]\nrate = 48000\nblock = 64\nseconds = 0.05\n" +
           kModules + instance("glide", "Glide") + instance("gain", "Gain") +
           "\n[[input]]\nto = \"gain.audioIn\"\nsignal = \"dc:0.5\"\n" + event(0, "glide.milliseconds", "1") +
           event(0, "gain.gain", "0.5") + event(600, "glide.target", "1.0") + event(1000, "glide.target", "-0.5") +
           event(1030, "glide.target", "0.25") +
           "\n[[record]]\nfrom = \"glide.audioOut\"\nfile = \"glide.wav\"\n"
           "\n[[record]]\nfrom = \"gain.audioOut\"\nfile = \"gain.wav\"\n";
}

// 1 ms at 48 kHz: 48 samples (the glide reads the patch's rate).
std::vector<float> expectedGlide(int64_t total)
{
    return glideSamples(total, 48, {{0, 0.0f}, {600, 1.0f}, {1000, -0.5f}, {1030, 0.25f}});
}

std::vector<float> expectedGain(const std::vector<float>& glide)
{
    std::vector<float> gain(glide.size());
    for (size_t i = 0; i < glide.size(); ++i)
        gain[i] = (glide[i] + 0.5f) * 0.5f;
    return gain;
}

TEST(SettledOutputs, AGlideThenSleepHoldsItsTargetAndAFanInKeepsItsDcPart)
{
    const auto folder = runPatch("glide_gain", glidePatch());
    const std::vector<float> glide = expectedGlide(2400);
    EXPECT_SAMPLES(recorded(folder, "glide.wav"), glide);
    EXPECT_SAMPLES(recorded(folder, "gain.wav"), expectedGain(glide));
}

// The same patch through the engine with blocks of changing size (as a live cycle split into
// blocks) and hosts that let a processor sleep one sample after it settles, or 7, or a block: the
// samples a processor leaves unrendered in the block of its request read the settled value,
// never the previous block's, and the processors did sleep.
TEST(SettledOutputs, NoStaleSamplesInTheBlockOfTheRequestWhateverTheBlocksAndCountdown)
{
    const pmhost::Patch patch = pmhost::readPatchFile(pmtest::writePatch("glide_gain_engine", glidePatch()));
    const int32_t glideAt = patch.findInstance("glide");
    const int32_t gainAt = patch.findInstance("gain");
    for (int32_t countdown : {1, 7, 64}) {
        pmhost::PlainValueQueue a, b;
        pmhost::EngineOptions options;
        options.sampleRate = 48000;
        options.maxBlockSize = 64;
        options.sleepCountdown = countdown;
        pmhost::Engine engine(patch, options, a, b);
        const int32_t dc = engine.addExternalInput({gainAt, 0}, false);
        const std::vector<float> glide = expectedGlide(2400);
        const std::vector<float> gain = expectedGain(glide);
        std::vector<float> glideOut, gainOut;
        const int32_t sizes[] = {64, 17, 64, 5, 64, 64, 33};
        int64_t position = 0;
        for (size_t n = 0; position < 2400; ++n) {
            const auto frames = static_cast<int32_t>(std::min<int64_t>(sizes[n % 7], 2400 - position));
            std::fill_n(engine.externalInput(dc).begin(), frames, 0.5f);
            for (const pmhost::TimedMessage& m : patch.messages)
                if (const int64_t at = m.time.sampleAt(patch.settings.sampleRate, patch.settings.sampleRate);
                    at >= position && at < position + frames)
                    engine.queueMessage(m.to, static_cast<int32_t>(at - position), false, m.bytes.data(),
                                        static_cast<int32_t>(m.bytes.size()));
            engine.process(frames);
            const auto g = engine.output({glideAt, 2});
            const auto h = engine.output({gainAt, 2});
            glideOut.insert(glideOut.end(), g.begin(), g.end());
            gainOut.insert(gainOut.end(), h.begin(), h.end());
            position += frames;
        }
        SCOPED_TRACE("countdown " + std::to_string(countdown));
        EXPECT_SAMPLES(glideOut, glide);
        EXPECT_SAMPLES(gainOut, gain);
        EXPECT_GE(engine.sleepRequests(glideAt), 3);
        EXPECT_LT(engine.processCalls(gainAt), int64_t(2400 / 64));
    }
}

} // namespace
