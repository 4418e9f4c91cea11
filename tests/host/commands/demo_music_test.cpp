// The demo patch, eight bars of music, end to end through the built examples: a stereo mix.wav
// whose peaks lie between -6 and -1 dBFS with no clipping, no click where a note starts or ends
// (no sample-to-sample change there beyond the music's own), chords (notes sounding together in
// the event log), the two sides different, and a fade that ends in silence.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "commands/patch_command.h"
#include "io/wav_file.h"
#include "patch/patch_reader.h"
#include "session/offline_run.h"

namespace {

class MusicDemo : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const pmhost::Patch patch = pmhost::demoPatch("modules");
        pmhost::OfflineOptions options;
        options.outputFolder = "demo_music_test";
        std::filesystem::remove_all(options.outputFolder);
        result_ = new pmhost::OfflineResult(pmhost::runOffline(patch, options));
        mix_ = new pmhost::io::AudioData(pmhost::io::readAudioFile("demo_music_test/mix.wav"));
        std::ifstream in("demo_music_test/events.jsonl", std::ios::binary);
        log_ = new std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void TearDownTestSuite()
    {
        delete result_;
        delete mix_;
        delete log_;
    }

    // One channel of the mix.
    static std::vector<float> side(int channel)
    {
        std::vector<float> s(static_cast<size_t>(mix_->frames));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = mix_->samples[i * 2 + static_cast<size_t>(channel)];
        return s;
    }

    // (sample, note, on) for every note message the synth was sent, in order.
    static std::vector<std::tuple<int64_t, int, bool>> notes()
    {
        std::vector<std::tuple<int64_t, int, bool>> found;
        std::istringstream lines(*log_);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("synth.midiIn") == std::string::npos || line.find("\"midi\"") == std::string::npos)
                continue;
            const int64_t sample = std::stoll(line.substr(line.find(':') + 1));
            const size_t bytes = line.find('"', line.find("\"bytes\":\"") + 8) + 1;
            unsigned status = 0, note = 0;
            if (std::sscanf(line.c_str() + bytes, "%x %x", &status, &note) == 2 && (status & 0xE0) == 0x80)
                found.emplace_back(sample, static_cast<int>(note), (status & 0xF0) == 0x90);
        }
        return found;
    }

    static pmhost::OfflineResult* result_;
    static pmhost::io::AudioData* mix_;
    static std::string* log_;
};

pmhost::OfflineResult* MusicDemo::result_ = nullptr;
pmhost::io::AudioData* MusicDemo::mix_ = nullptr;
std::string* MusicDemo::log_ = nullptr;

TEST_F(MusicDemo, TheMixIsStereoWithPeaksBetweenMinusSixAndMinusOneDecibelsAndNoClipping)
{
    ASSERT_EQ(mix_->channels, 2);
    EXPECT_EQ(mix_->frames, 19 * 48000);
    for (int c = 0; c < 2; ++c) {
        const std::vector<float> s = side(c);
        float peak = 0.0f;
        for (float x : s)
            peak = std::max(peak, std::fabs(x));
        const double db = 20.0 * std::log10(peak);
        EXPECT_GE(db, -6.0) << "channel " << c;
        EXPECT_LE(db, -1.0) << "channel " << c;
    }
    // The sides differ: the pan swings and the echoes bounce. Their correlation over the whole
    // run is well below that of a centred mono sound (1).
    const std::vector<float> l = side(0), r = side(1);
    double lr = 0, ll = 0, rr = 0;
    for (size_t i = 0; i < l.size(); ++i)
        lr += double(l[i]) * r[i], ll += double(l[i]) * l[i], rr += double(r[i]) * r[i];
    EXPECT_LT(lr / std::sqrt(ll * rr), 0.95);
    EXPECT_GT(rr / ll, 0.5);
    EXPECT_LT(rr / ll, 2.0);
    EXPECT_EQ(result_->allocationsPerBlockWork, 0u);
}

TEST_F(MusicDemo, NoNoteStartsOrEndsWithAStep)
{
    // The music's own largest change between two samples, away from every note message, and
    // the largest within 2 ms after each: a click at a note would stand far above it.
    const auto messages = notes();
    ASSERT_FALSE(messages.empty());
    for (int c = 0; c < 2; ++c) {
        const std::vector<float> s = side(c);
        std::vector<bool> nearNote(s.size(), false);
        for (const auto& [sample, note, on] : messages)
            for (int64_t i = sample; i < std::min<int64_t>(sample + 96, static_cast<int64_t>(s.size())); ++i)
                nearNote[static_cast<size_t>(i)] = true;
        float own = 0.0f, atNotes = 0.0f;
        for (size_t i = 1; i < s.size(); ++i)
            (nearNote[i] ? atNotes : own) = std::max(nearNote[i] ? atNotes : own, std::fabs(s[i] - s[i - 1]));
        EXPECT_GT(own, 0.0f);
        EXPECT_LE(atNotes, 1.0f * own) << "channel " << c;
    }
}

TEST_F(MusicDemo, ChordsSoundAndTheFadeEndsInSilence)
{
    // The most notes held at once, from the log: chords of four under a melody.
    int held = 0, most = 0;
    for (const auto& [sample, note, on] : notes()) {
        held += on ? 1 : -1;
        most = std::max(most, held);
    }
    EXPECT_GE(most, 5);
    EXPECT_EQ(held, 0);
    // The fade ends at 18.5 s: silence after it, and sound all through the eight bars.
    for (int c = 0; c < 2; ++c) {
        const std::vector<float> s = side(c);
        for (size_t i = 18 * 48000 + 24000 + 480; i < s.size(); ++i)
            ASSERT_EQ(s[i], 0.0f) << "channel " << c << " sample " << i;
        for (size_t second = 0; second < 16; ++second) {
            float peak = 0.0f;
            for (size_t i = second * 48000 + 2400; i < (second + 1) * 48000; ++i)
                peak = std::max(peak, std::fabs(s[i]));
            EXPECT_GT(peak, 0.05f) << "channel " << c << " in second " << second;
        }
    }
}

} // namespace
