#pragma once

// Audio files: reading a whole file (tests, small inputs) and writing audio files through large
// buffers, of the type the name's extension gives (io/audio_file_type.h), as 32-bit float or as
// 16- or 24-bit PCM, dithered or rounded.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pmhost {
class ReplacingFile;
}

namespace pmhost::io {

struct AudioData {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int64_t frames = 0;
    std::vector<float> samples; // interleaved: frames * channels
};

// Reads a whole audio file as floats. Throws HostError naming the file and the reason.
AudioData readAudioFile(const std::filesystem::path& file);

// The sample format of a written file. The PCM formats add TPDF dither of one step peak to
// peak (the difference of two uniform values, from a generator seeded the same for every
// file) before rounding, so the same samples give the same bytes on every run and platform;
// a writer told not to dither rounds to the nearest step, so samples that already lie on the
// format's steps (a 24-bit file through a gain of 1) are written unchanged.
enum class SampleFormat { Float32, Pcm16, Pcm24 };

// "float32", "pcm16", "pcm24"; false for any other text.
bool parseSampleFormat(const std::string& text, SampleFormat& format);
const char* sampleFormatName(SampleFormat format);
int32_t bytesPerSample(SampleFormat format);

// How a file comes into being.
enum class WriteMode {
    // Written under a temporary name beside the target (core/temporary_file.h) and renamed
    // to the target by close(): the target appears whole or not at all. A writer destroyed
    // without close(), or given discard(), removes the temporary file.
    Whole,
    // Written under the target's name; flush() brings the header up to date with what has
    // reached the file, so a file cut off at any moment reads as what it holds (a live take).
    // The destructor closes it as close() does.
    Growing,
};

// The bits a sample format keeps: 16, 24, or 32 for floats (more than any PCM format here).
int32_t sampleFormatBits(SampleFormat format);

// Writes an audio file (its type by its extension: io/audio_file_type.h) through a buffer of
// kBufferFrames frames: one write to the file per buffer, whatever the block size of the
// writes. The same input gives the same bytes every run (no date or time chunks). Throws
// HostError naming the file and the reason (a name whose type this build cannot write in
// `format` among them).
class WavWriter {
public:
    static constexpr int64_t kBufferFrames = 16384;

    WavWriter(const std::filesystem::path& file, int32_t sampleRate, int32_t channels = 1,
              SampleFormat format = SampleFormat::Float32, WriteMode mode = WriteMode::Whole, bool dither = true);
    ~WavWriter();
    WavWriter(WavWriter&& other) noexcept;
    WavWriter& operator=(WavWriter&& other) noexcept;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Frames of interleaved samples.
    void write(const float* interleaved, int64_t frames);
    // Frames given channel by channel: channel c's samples at channelData[c][0..frames).
    void writeChannels(const float* const* channelData, int64_t frames);
    // What the buffer holds to the file, and the header brought up to date (Growing files).
    void flush();
    // Finishes the file: the buffer written, the header completed, a Whole file renamed to its
    // target (finish() then commit()).
    void close();
    // The file complete under its temporary name (Whole) or its own (Growing).
    void finish();
    // Whole files, after finish(): renamed to the target.
    void commit();
    // Whole files: drops what was written (the temporary file removed), the target untouched.
    void discard() noexcept;

    const std::filesystem::path& file() const { return file_; }
    int32_t channels() const { return channels_; }
    int64_t framesWritten() const { return frames_; }
    // Samples that were NaN, written as 0 (an integer format holds no such value).
    int64_t notANumber() const { return notANumber_; }

    // The most frames a WAV file of this shape holds (its sizes are 32-bit).
    static int64_t maxFrames(int32_t channels, SampleFormat format);
    // The same for the type `file`'s name gives: no limit but int64_t's for the types whose
    // sizes are 64-bit or that are not counted in bytes.
    static int64_t maxFrames(const std::filesystem::path& file, int32_t channels, SampleFormat format);

private:
    void writeBuffer();
    [[noreturn]] void fail(const std::string& what) const;

    std::filesystem::path file_;
    std::filesystem::path written_;  // the temporary name, or the target when growing
    std::unique_ptr<ReplacingFile> replacing_;  // Whole files until they are put in place
    void* handle_ = nullptr;         // SNDFILE*
    int32_t channels_ = 0;
    SampleFormat format_ = SampleFormat::Float32;
    WriteMode mode_ = WriteMode::Whole;
    int64_t frames_ = 0;             // taken so far, buffered ones included
    std::vector<float> buffer_;      // interleaved
    std::vector<int32_t> pcm_;       // the buffer, dithered and rounded (PCM formats)
    int64_t buffered_ = 0;           // frames in buffer_
    int64_t maxFrames_ = 0;          // what the file's type holds
    bool dither_ = true;
    uint64_t ditherState_ = 0;       // generator state
    int64_t notANumber_ = 0;
};

} // namespace pmhost::io
