// `pmhost play` at the JACK server's rate: against dummy servers of the test's own at two rates
// and block sizes, an outsider's processors read the server's rate and block, a dc through a
// gain records its settled value throughout, and a glide that sleeps records sample for sample
// what it renders offline.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

#include "child_process.h"
#include "io/wav_file.h"
#include "jack_server.h"

namespace {

using namespace std::chrono_literals;

// Each case is the dummy JACK server's sample rate and block size, which the test also writes into
// the patch's settings.
struct Server {
    int rate;
    int block;
};

class LiveSettle : public testing::TestWithParam<Server> {};

// Reference output for Glide, rising from 0 to `goal` over `length` samples starting at sample
// `at`. `done` starts at `length`, so every sample before `at` stays 0.
std::vector<float> glideTo(size_t total, int32_t length, int64_t at, float goal)
{
    std::vector<float> out(total, 0.0f);
    float current = 0;
    int32_t done = length;
    for (size_t t = 0; t < total; ++t) {
        if (static_cast<int64_t>(t) == at)
            done = 0;
        if (done < length) {
            ++done;
            // The last step is set to `goal` itself rather than computed, so the final sample is
            // exact. For 44100 Hz, `length` is 44, so sample 1000 is 0.75 * 1/44 and sample 1043
            // is exactly 0.75.
            current = done == length ? goal : goal * (static_cast<float>(done) / length);
        }
        out[t] = current;
    }
    return out;
}

TEST_P(LiveSettle, ProcessorsReadTheServersRateAndSettledOutputsHoldTheirValues)
{
    const Server s = GetParam();
    pmtest::JackServer server(s.rate, s.block);
    ASSERT_TRUE(server.ready());
    const std::filesystem::path folder =
        std::filesystem::absolute("live_settle") / (std::to_string(s.rate) + "_" + std::to_string(s.block));
    // Clears this rate and block's folder so recordings left by an earlier run cannot be read.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string kit = std::filesystem::absolute("test_modules/SettleKit.pmx").string();
    const std::filesystem::path patch = folder / "settle.toml";
    std::ofstream(patch) << "[settings]\nrate = " << s.rate << "\nblock = " << s.block
                         << "\n\n[modules]\nkit = '" << kit << "'\n"
                         << R"(
[[instance]]
name = "probe"
module = "kit"
kind = "processor"
class = "RateProbe"

[[instance]]
name = "gain"
module = "kit"
kind = "processor"
class = "Gain"

[[instance]]
name = "glide"
module = "kit"
kind = "processor"
class = "Glide"

[[input]]
to = "gain.audioIn"
signal = "dc:0.5"

[[event]]
sample = 0
to = "gain.gain"
value = 0.5

[[event]]
sample = 0
to = "glide.milliseconds"
value = 1.0

[[event]]
sample = 1000
to = "glide.target"
value = 0.75

[[record]]
from = "probe.rate"
file = "rate.wav"

[[record]]
from = "probe.block"
file = "block.wav"

[[record]]
from = "gain.audioOut"
file = "gain.wav"

[[record]]
from = "glide.audioOut"
file = "glide.wav"
)";
    pmtest::ChildProcess pmhost({"host/pmhost", "play", patch.string(), "--server", server.name(), "--seconds", "0.25",
                                 "--no-connect", "--record", (folder / "rec").string()},
                                folder / "pmhost.log");
    // The host must exit with 0 within 20 s. Its captured output is shown on failure.
    ASSERT_EQ(pmhost.wait(20s), 0) << pmhost.output();

    const auto read = [&](const char* file) { return pmhost::io::readAudioFile(folder / "rec" / file).samples; };
    const std::vector<float> rate = read("rate.wav");
    // At least a fifth of a second must be recorded out of the 0.25 s run, for example 8820
    // samples at 44100 Hz.
    ASSERT_GE(rate.size(), static_cast<size_t>(s.rate / 5)) << pmhost.output();
    const auto all = [](const std::vector<float>& v, float x) {
        return std::all_of(v.begin(), v.end(), [x](float y) { return y == x; });
    };
    EXPECT_TRUE(all(rate, static_cast<float>(s.rate)));
    EXPECT_TRUE(all(read("block.wav"), static_cast<float>(s.block)));
    // 0.5 dc times gain 0.5 gives 0.25, which must hold in every sample, including those recorded
    // while Gain sleeps.
    EXPECT_TRUE(all(read("gain.wav"), 0.25f));
    // 1 ms at the server's rate.
    const std::vector<float> glide = read("glide.wav");
    // Compared sample for sample, with the glide length taken from the server's rate: lround(44.1)
    // is 44 and lround(96.0) is 96.
    EXPECT_EQ(glide, glideTo(glide.size(), static_cast<int32_t>(std::lround(s.rate / 1000.0)), 1000, 0.75f));
}

INSTANTIATE_TEST_SUITE_P(TwoServers, LiveSettle, testing::Values(Server{44100, 128}, Server{96000, 256}),
                         [](const auto& info) {
                             // Names each instance by rate and block, for example "44100Hz128".
                             return std::to_string(info.param.rate) + "Hz" + std::to_string(info.param.block);
                         });

} // namespace
