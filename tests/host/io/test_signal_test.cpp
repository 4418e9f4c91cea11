// Test signals: the text forms, and samples that continue across blocks and are the same on
// every platform.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <memory>
#include <numbers>
#include <vector>

#include "core/allocation_counter.h"
#include "core/host_error.h"
#include "io/test_signal.h"

using pmhost::io::parseTestSignal;
using pmhost::io::SignalGenerator;
using pmhost::io::TestSignal;
using Kind = pmhost::io::TestSignal::Kind;
using testing::HasSubstr;

namespace {

// Every case expects 440 Hz in frequency where the text names none, noise, dc and impulse
// included, so the parser's defaults are pinned along with the parsed fields.
TEST(TestSignal, ParsesEachForm)
{
    struct Case {
        const char* text;
        TestSignal expected;
    };
    // A Case's TestSignal is brace-built in field order, so {Kind::impulse, 440, 0.5, 0, 480} puts
    // 480 in at, the field that "impulse:480:0.5" fills.
    for (const Case& c : {
             Case{"sine:440", {Kind::sine, 440, 0.5}},
             Case{"sine:1000.5:0.25", {Kind::sine, 1000.5, 0.25}},
             Case{"noise", {Kind::noise, 440, 0.5}},
             Case{"noise:0.1:99", {Kind::noise, 440, 0.1, 0, 0, 99}},
             Case{"dc:-0.75", {Kind::dc, 440, 1, -0.75}},
             Case{"impulse", {Kind::impulse, 440, 1, 0, 0}},
             Case{"impulse:480:0.5", {Kind::impulse, 440, 0.5, 0, 480}},
         }) {
        // Each field is compared on its own, with the text streamed in, so a failure names both
        // the field and the form that broke it.
        const TestSignal s = parseTestSignal(c.text);
        EXPECT_EQ(s.kind, c.expected.kind) << c.text;
        EXPECT_EQ(s.frequency, c.expected.frequency) << c.text;
        EXPECT_EQ(s.amplitude, c.expected.amplitude) << c.text;
        EXPECT_EQ(s.value, c.expected.value) << c.text;
        EXPECT_EQ(s.at, c.expected.at) << c.text;
        EXPECT_EQ(s.seed, c.expected.seed) << c.text;
    }
}

TEST(TestSignal, RefusesBadTextSayingWhatIsWrong)
{
    // Each pair is a text and a piece its message must contain; only that piece is pinned, so the
    // rest of the wording may change.
    for (const auto& [text, expected] : std::vector<std::pair<const char*, const char*>>{
             {"", "expected sine:HZ[:AMP], noise[:AMP[:SEED]], dc:V or impulse[:SAMPLE[:AMP]]"},
             {"square:440", "test signal \"square:440\": expected sine:HZ"},
             {"sine", "expected sine:HZ[:AMP]"},
             {"sine:440:1:2", "expected sine:HZ[:AMP]"},
             {"sine:loud", "frequency \"loud\" is not a number"},
             {"sine:-5", "the frequency cannot be negative"},
             {"sine:440:nan", "amplitude \"nan\" is not a number"},
             {"dc", "expected dc:V"},
             {"dc:", "value \"\" is not a number"},
             {"noise:1:-3", "seed \"-3\" is not a whole number"},
             {"noise:1:99999999999999999999999", "is not a whole number in range"},
             {"impulse:1.5", "sample \"1.5\" is not a whole number"},
             {"impulse:-1", "the sample cannot be negative"},
         }) {
        try {
            parseTestSignal(text);
            // ADD_FAILURE rather than FAIL keeps the loop going, so one text that parses wrongly
            // does not hide the others.
            ADD_FAILURE() << "no error for \"" << text << "\"";
        } catch (const pmhost::HostError& e) {
            EXPECT_THAT(e.what(), HasSubstr(expected)) << text;
        }
    }
}

// Runs one generator through blocks of the given sizes in turn and joins them, so a list like {64,
// 1, 37} checks that each fill starts where the last one stopped.
std::vector<float> generate(const char* text, int32_t sampleRate, std::vector<int32_t> blocks)
{
    SignalGenerator g(parseTestSignal(text), sampleRate);
    std::vector<float> out;
    for (int32_t n : blocks) {
        // The block starts at -99, out of range for every signal used here, so a sample that fill
        // leaves unwritten shows up in the comparison.
        std::vector<float> block(size_t(n), -99.0f);
        g.fill(block.data(), n);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

TEST(TestSignal, BlocksContinueWhereTheLastEnded)
{
    // 64 + 1 + 37 + 0 + 200 = 302, so the split run, with its one-sample and empty blocks, must
    // equal one block of 302.
    for (const char* text : {"sine:1234.5:0.8", "noise:0.5:7", "impulse:100:0.5", "dc:0.3"})
        EXPECT_EQ(generate(text, 44100, {64, 1, 37, 0, 200}), generate(text, 44100, {302})) << text;
}

TEST(TestSignal, SamplesHaveTheirValues)
{
    // Sample 5 falls in the second block of four, at offset 1, so the impulse is placed only if
    // the sample count carries across fills.
    const std::vector<float> impulse = generate("impulse:5:0.25", 48000, {4, 4});
    EXPECT_EQ(impulse, (std::vector<float>{0, 0, 0, 0, 0, 0.25f, 0, 0}));

    // dc has amplitude 1 by default, so the value comes out unscaled, -0.5 in every sample.
    EXPECT_EQ(generate("dc:-0.5", 48000, {3}), (std::vector<float>{-0.5f, -0.5f, -0.5f}));
}

// FNV-1a over the samples' bits.
uint64_t fingerprint(const std::vector<float>& samples)
{
    uint64_t h = 14695981039346656037ull;
    for (float v : samples) {
        uint32_t bits = 0;
        // memcpy takes the float's bits without type punning, so a difference in the last bit, or
        // between 0.0 and -0.0, changes the hash.
        std::memcpy(&bits, &v, sizeof bits);
        // Bytes go in from the lowest up, so the hash does not depend on the host's byte order.
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    return h;
}

TEST(TestSignal, SineIsTheSameOnEveryPlatform)
{
    // Fixed fingerprints of a second of each tone: the Windows build, run under Wine, must give
    // exactly these too (its C library's cos() rounds differently, the generator's own does not).
    for (const auto& [text, rate, expected] : std::vector<std::tuple<const char*, int32_t, uint64_t>>{
             {"sine:440", 48000, 6957811012892204485ull},
             {"sine:997:0.9", 44100, 10311571835319302987ull},
             {"sine:12000:1", 48000, 14586754912081279077ull},
             {"sine:23999.5:0.25", 48000, 15871128651029672176ull},
         })
        EXPECT_EQ(fingerprint(generate(text, rate, {rate})), expected) << text;
}

TEST(TestSignal, SineStartsAtItsPeakAndIsACosineToAFloatsPrecision)
{
    for (const auto& [text, frequency, amplitude] : std::vector<std::tuple<const char*, double, double>>{
             {"sine:440", 440, 0.5}, {"sine:1234.5:0.8", 1234.5, 0.8}, {"sine:12000:1", 12000, 1},
             {"sine:0:0.3", 0, 0.3}}) {
        const std::vector<float> tone = generate(text, 48000, {48000});
        EXPECT_EQ(tone[0], float(amplitude)) << text;
        for (size_t i = 0; i < tone.size(); ++i) {
            // Only the fractional part of the cycle count goes into cos, keeping the reference's
            // angle in [0, 2 pi); at 12000 Hz and 48000 Hz sample 1 is 0.25 cycles.
            const double cycles = frequency / 48000 * double(i);
            const double expected = amplitude * std::cos(2 * std::numbers::pi * (cycles - std::floor(cycles)));
            // ASSERT stops at the first sample that is off instead of reporting up to 48000
            // failures; "sine:0:0.3" expects 0.3 at every sample, since its cycle count stays 0.
            ASSERT_NEAR(tone[i], expected, 1e-7) << text << " at sample " << i;
            // A quarter cycle comes out as a tiny number, never exactly zero.
            ASSERT_NE(tone[i], 0.0f) << text << " at sample " << i;
        }
    }
}

TEST(TestSignal, NoiseIsTheSameForTheSameSeedOnEveryPlatform)
{
    // Fixed values: the Windows build, run under Wine, must produce exactly these too.
    const std::vector<float> noise = generate("noise:1:1", 48000, {4});
    EXPECT_EQ(noise, (std::vector<float>{0.133123145f, 0.491563529f, 0.942005515f, -0.111281566f}));

    // Ten thousand samples at amplitude 0.5 must stay in [-0.5, 0.5) and average within 0.02 of
    // zero.
    const std::vector<float> many = generate("noise:0.5:42", 48000, {10000});
    double sum = 0;
    for (float v : many) {
        ASSERT_GE(v, -0.5f);
        ASSERT_LT(v, 0.5f);
        sum += v;
    }
    EXPECT_NEAR(sum / double(many.size()), 0, 0.02);
    // Changing only the seed must change the sequence.
    EXPECT_NE(many, generate("noise:0.5:43", 48000, {10000}));
}

TEST(TestSignal, FillingAllocatesNothing)
{
    using pmhost::AllocationCounter;
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so nothing below runs on Windows.
    GTEST_SKIP() << "the Windows counter sees the modules' allocations only, not this program's";
#endif
    SCOPED_TRACE(AllocationCounter::mechanism());
    // The generators and the block are made before counting starts, so their own allocations are
    // not counted.
    std::vector<SignalGenerator> generators;
    for (const char* text : {"sine:440", "noise", "dc:1", "impulse:3"})
        generators.emplace_back(parseTestSignal(text), 48000);
    std::vector<float> block(256);
    const AllocationCounter::Scope counting;
    const uint64_t before = AllocationCounter::count();
    for (SignalGenerator& g : generators)
        g.fill(block.data(), 256);
    EXPECT_EQ(AllocationCounter::count() - before, 0u);
    // The counter does see this thread's allocations, or the zero above would prove nothing.
    auto seen = std::make_unique<int>(1);
    // The unique_ptr's allocation happens while counting and must raise the count.
    EXPECT_GT(AllocationCounter::count() - before, 0u);
}

TEST(TestSignal, ASampleRateBelowOneIsRefused)
{
    // The text parses; only the sample rate of 0 is refused.
    EXPECT_THROW(SignalGenerator(parseTestSignal("sine:440"), 0), pmhost::HostError);
}

} // namespace
