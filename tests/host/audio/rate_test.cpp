// The sample rate and the largest block reach a processor through every host path: the engine
// (as `patch`, `run` and `play` drive it) and the runner (as `validate` drives it), each at two
// rates, read by an outsider's module in its open.

#include <gtest/gtest.h>

#include "audio/processor_runner.h"
#include "core/module_library.h"
#include "engine/engine.h"
#include "module_paths.h"
#include "patch/patch_reader.h"
#include "patch_files.h"

namespace {

const std::string kProbePatch = R"(
[modules]
kit = '{modules}/../test_modules/SettleKit.pmx'

[[instance]]
name = "probe"
module = "kit"
kind = "processor"
class = "RateProbe"
)";

struct Setting {
    double rate;
    int32_t block;
};

class RateThroughTheEngine : public testing::TestWithParam<Setting> {};

TEST_P(RateThroughTheEngine, TheProcessorReadsTheEnginesRateAndBlockInOpen)
{
    const Setting s = GetParam();
    const pmhost::Patch patch = pmhost::readPatchFile(pmtest::writePatch("rate_probe", kProbePatch));
    pmhost::PlainValueQueue a, b;
    pmhost::EngineOptions options;
    options.sampleRate = s.rate;
    options.maxBlockSize = s.block;
    pmhost::Engine engine(patch, options, a, b);
    engine.process(s.block);
    const auto rate = engine.output({0, 0});
    const auto block = engine.output({0, 1});
    ASSERT_EQ(rate.size(), static_cast<size_t>(s.block));
    EXPECT_EQ(rate[0], static_cast<float>(s.rate));
    EXPECT_EQ(rate[rate.size() - 1], static_cast<float>(s.rate));
    EXPECT_EQ(block[0], static_cast<float>(s.block));
}

INSTANTIATE_TEST_SUITE_P(TwoRates, RateThroughTheEngine,
                         testing::Values(Setting{44100, 32}, Setting{96000, 256}, Setting{22050.5, 7}));

class RateThroughTheRunner : public testing::TestWithParam<Setting> {};

TEST_P(RateThroughTheRunner, TheProcessorReadsTheRunnersRateAndBlockThroughEitherLookup)
{
    const Setting s = GetParam();
    const auto library = pmhost::ModuleLibrary::load(pmtest::testModule("SettleKit"));
    // With the host's IMpHostLookup, and without it (the wide lookup of IMpHostAudio).
    for (bool lookup : {true, false}) {
        pmhost::RunnerOptions options;
        options.sampleRate = s.rate;
        options.maxBlockSize = s.block;
        options.services.lookup = lookup;
        pmhost::ProcessorRunner runner(*library, u"RateProbe",
                                       {{pmhost::abi::pin_type::audio, pmhost::abi::pin_direction::out, {}, false},
                                        {pmhost::abi::pin_type::audio, pmhost::abi::pin_direction::out, {}, false}},
                                       options);
        runner.runBlock(s.block);
        EXPECT_EQ(runner.buffer(0)[0], static_cast<float>(s.rate)) << "lookup " << lookup;
        EXPECT_EQ(runner.buffer(1)[0], static_cast<float>(s.block)) << "lookup " << lookup;
    }
}

INSTANTIATE_TEST_SUITE_P(TwoRates, RateThroughTheRunner, testing::Values(Setting{44100, 1}, Setting{96000, 4096}));

} // namespace
