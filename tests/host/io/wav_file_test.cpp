// Audio files: float WAVs written and read back exactly, the same bytes for the same samples,
// other formats read as floats, and every failure naming the file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fstream>
#include <iterator>

#include "core/host_error.h"
#include "io/wav_file.h"

using pmhost::io::AudioData;
using pmhost::io::readAudioFile;
using pmhost::io::SampleFormat;
using pmhost::io::WavWriter;
using testing::HasSubstr;
using testing::ThrowsMessage;

namespace {

// Gives each test a folder of its own, named after it, under the working directory.
class WavFile : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path("io_wav_file_test") / test->name();
        // Removing first clears anything a crashed earlier run left behind.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<char> bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The 1e-9 * i term keeps the values from being simple fractions of n: with n = 3000, sample 1500
// is 1.5e-6 rather than 0.
std::vector<float> ramp(size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = float(i) / float(n) - 0.5f + 1e-9f * float(i);
    return v;
}

TEST_F(WavFile, FloatSamplesComeBackExactly)
{
    const std::vector<float> samples = ramp(3 * 1000);
    {
        // Three channels, so the 3000 samples are 1000 frames.
        WavWriter writer(dir_ / "three.wav", 44100, 3);
        writer.write(samples.data(), 400);
        WavWriter moved = std::move(writer); // the moved-from writer must not close the file
        // The first write took 400 frames, 1200 samples, so this one starts at sample 1200 and
        // writes the last 600 frames.
        moved.write(samples.data() + 3 * 400, 600);
        EXPECT_EQ(moved.framesWritten(), 1000);
        moved.close();
        // Writing after close throws, and the message names the file.
        EXPECT_THAT([&] { moved.write(samples.data(), 1); },
                    ThrowsMessage<pmhost::HostError>(HasSubstr("three.wav: cannot write to an audio file that is closed")));
    }
    // The writer has gone out of scope here, so the file is complete before it is read.
    const AudioData audio = readAudioFile(dir_ / "three.wav");
    EXPECT_EQ(audio.sampleRate, 44100);
    EXPECT_EQ(audio.channels, 3);
    EXPECT_EQ(audio.frames, 1000);
    // Float samples must come back bit for bit, not just close.
    EXPECT_EQ(audio.samples, samples);
}

TEST_F(WavFile, TheSameSamplesGiveTheSameBytes)
{
    const std::vector<float> samples = ramp(2 * 4800);
    for (const char* name : {"a.wav", "b.wav"}) {
        WavWriter writer(dir_ / name, 48000, 2);
        // 75 blocks of 64 frames make the 4800 frames; each block starts 2 * 64 samples after the
        // last.
        for (int block = 0; block < 75; ++block)
            writer.write(samples.data() + block * 2 * 64, 64);
        writer.close();
    }
    const std::vector<char> a = bytesOf(dir_ / "a.wav");
    // More than the 38400 bytes of sample data, so the file holds more than an empty header.
    EXPECT_GT(a.size(), 4800u * 2 * 4);
    // Two runs giving the same bytes show that nothing in the file depends on when or where it was
    // written.
    EXPECT_EQ(a, bytesOf(dir_ / "b.wav"));
}

TEST_F(WavFile, ReadsOtherFormatsAsFloats)
{
    // 16-bit PCM, one channel at 22050 Hz, four samples.
    const unsigned char wav[] = {
        'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E',
        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0,
        'd', 'a', 't', 'a', 8, 0, 0, 0, 0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0xC0};
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // read.
    std::ofstream(dir_ / "pcm16.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav), sizeof wav);
    const AudioData audio = readAudioFile(dir_ / "pcm16.wav");
    EXPECT_EQ(audio.sampleRate, 22050);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.frames, 4);
    EXPECT_EQ(audio.samples, (std::vector<float>{0.0f, 0.5f, -1.0f, -0.5f}));
}

// No integer stands for NaN: each is written as silence (within the dither) and counted; a
// float file keeps them.
TEST_F(WavFile, NaNInAnIntegerFormatIsWrittenAsSilenceAndCounted)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> samples = {0.5f, nan, -0.25f, nan, nan, 0.0f};
    for (const SampleFormat format : {SampleFormat::Pcm16, SampleFormat::Pcm24, SampleFormat::Float32}) {
        const std::filesystem::path file = dir_ / "nan.wav";
        // Two channels, so the six samples are the three frames written below.
        WavWriter writer(file, 48000, 2, format);
        writer.write(samples.data(), 3);
        writer.close();
        // Three of the six samples are NaN; only the integer formats replace and count them.
        EXPECT_EQ(writer.notANumber(), format == SampleFormat::Float32 ? 0 : 3);
        const AudioData audio = readAudioFile(file);
        ASSERT_EQ(audio.samples.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            // Other samples may be off by integer rounding, hence the 1e-4 margin rather than
            // equality.
            if (!std::isnan(samples[i]))
                EXPECT_NEAR(audio.samples[i], samples[i], 1e-4f);
            else if (format == SampleFormat::Float32)
                EXPECT_TRUE(std::isnan(audio.samples[i]));
            else
                EXPECT_NEAR(audio.samples[i], 0.0f, 1e-4f) << i;
        }
    }
}

TEST_F(WavFile, FailuresNameTheFileAndTheReason)
{
    std::ofstream(dir_ / "notes.txt") << "not audio at all, just some words in a file\n";
    EXPECT_THAT([&] { readAudioFile(dir_ / "missing.wav"); },
                ThrowsMessage<pmhost::HostError>(HasSubstr("missing.wav: cannot read the audio file: ")));
    EXPECT_THAT([&] { readAudioFile(dir_ / "notes.txt"); },
                ThrowsMessage<pmhost::HostError>(HasSubstr("notes.txt: cannot read the audio file: ")));
    // The folder does not exist, so opening the file fails.
    EXPECT_THAT([&] { WavWriter(dir_ / "no_folder" / "out.wav", 48000); },
                ThrowsMessage<pmhost::HostError>(HasSubstr("out.wav: cannot write the audio file: ")));
    EXPECT_THAT([&] { WavWriter(dir_ / "zero.wav", 48000, 0); },
                ThrowsMessage<pmhost::HostError>(HasSubstr("zero.wav: cannot write 0 channels (1 to 256)")));
    EXPECT_THAT([&] { WavWriter(dir_ / "many.wav", 48000, 100000); },
                ThrowsMessage<pmhost::HostError>(HasSubstr("cannot write 100000 channels")));
    EXPECT_THAT([&] { WavWriter(dir_ / "rate.wav", -1); },
                ThrowsMessage<pmhost::HostError>(HasSubstr("rate.wav: cannot write at sample rate -1 Hz")));
    // With no channel count given, the writer has one channel of float32, as the message at the
    // end expects.
    WavWriter writer(dir_ / "ok.wav", 48000);
    const float sample = 0;
    EXPECT_THAT([&] { writer.write(&sample, -5); },
                ThrowsMessage<pmhost::HostError>(HasSubstr("ok.wav: cannot write -5 frames")));
    // 2^40 frames is more than such a file can hold, so the write is refused before anything is
    // written.
    EXPECT_THAT([&] { writer.write(&sample, int64_t(1) << 40); },
                ThrowsMessage<pmhost::HostError>(HasSubstr("frames a file of this type with 1 channel of float32 holds")));
}

TEST_F(WavFile, AHeaderClaimingMoreThanTheDataIsReadToTheDataOnly)
{
    // A float WAV whose data chunk claims a billion samples but holds two.
    const unsigned char wav[] = {
        'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'W', 'A', 'V', 'E',
        'f', 'm', 't', ' ', 16, 0, 0, 0, 3, 0, 1, 0, 0x80, 0xBB, 0, 0, 0x00, 0xEE, 0x02, 0, 4, 0, 32, 0,
        'd', 'a', 't', 'a', 0x00, 0x00, 0x00, 0x40, 0, 0, 0x80, 0x3F, 0, 0, 0x00, 0xBF};
    std::ofstream(dir_ / "liar.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav), sizeof wav);
    // The reader stops where the file's bytes end rather than trusting the size in the header.
    const AudioData audio = readAudioFile(dir_ / "liar.wav");
    EXPECT_EQ(audio.frames, 2);
    EXPECT_EQ(audio.samples, (std::vector<float>{1.0f, -0.5f}));
}

} // namespace
