/*
 * Reads whole audio files into memory and writes audio files through libsndfile. readAudioFile()
 * pulls 4096-frame chunks from an AudioFileReader into one interleaved vector, capped at
 * kMaxReadSamples samples. WavWriter checks the name's type and the shape, then opens either a
 * ReplacingFile's temporary (Whole) or the target itself (Growing). write() and writeChannels()
 * interleave into buffer_, and each full buffer goes out through writeBuffer(), which dithers and
 * rounds for the PCM formats. finish() closes the handle and commit() puts a Whole file in place;
 * close() does both in that order, and discard() drops everything.
 */
#include "io/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <utility>

#ifdef _WIN32
// Must come before sndfile.h so that it declares sf_wchar_open, which openForWriting uses on
// Windows.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <windows.h>
#endif
#include <sndfile.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/host_error.h"
#include "io/audio_file_reader.h"
#include "core/replacing_file.h"
#include "io/audio_file_limits.h"
#include "io/audio_file_type.h"

namespace pmhost::io {

namespace {

// Samples a whole-file read holds at most (4 GiB of floats).
constexpr int64_t kMaxReadSamples = int64_t(1) << 30;
// A WAV file's sizes are 32-bit; room is left for the header chunks.
constexpr int64_t kMaxWavDataBytes = int64_t(0xFFFFFFFF) - 4096;
// The dither generator's seed: the same for every file, so files are reproducible.
constexpr uint64_t kDitherSeed = 0x2545F4914F6CDD1DULL;

SNDFILE* openForWriting(const std::filesystem::path& file, SF_INFO& info)
{
#ifdef _WIN32
    // The path goes to libsndfile as wide characters, not as a narrow string.
    return sf_wchar_open(file.wstring().c_str(), SFM_WRITE, &info);
#else
    return sf_open(file.string().c_str(), SFM_WRITE, &info);
#endif
}

// The temporary file just made, written through the descriptor it was created with (never
// reopened by name) where the library can take one.
SNDFILE* openForWriting(ReplacingFile& temporary, SF_INFO& info)
{
#ifdef _WIN32
    // Windows: the stream is closed and the temporary file is reopened by its name.
    temporary.closeStream();
    return openForWriting(temporary.temporary(), info);
#else
    // The descriptor is duplicated before closeStream() closes the stream's own. With SF_TRUE,
    // libsndfile owns the copy. A failed dup gives nullptr, which the constructor reports as an
    // open failure.
    const int fd = ::dup(::fileno(temporary.stream()));
    temporary.closeStream();
    return fd < 0 ? nullptr : sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE); // closes fd whatever happens
#endif
}

// xorshift64*: a uniform value in [0, 1) from the top 24 bits.
inline float uniform(uint64_t& state)
{
    // The top 24 bits of the scrambled state times 2^-24 fit a float exactly, so the result is at
    // most (2^24-1)/2^24, below 1. A zero state would stay zero, so the seed must not be zero.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<float>((state * 0x2545F4914F6CDD1DULL) >> 40) * (1.0f / 16777216.0f);
}

} // namespace

// On false, `format` keeps whatever it held.
bool parseSampleFormat(const std::string& text, SampleFormat& format)
{
    if (text == "float32")
        format = SampleFormat::Float32;
    else if (text == "pcm16")
        format = SampleFormat::Pcm16;
    else if (text == "pcm24")
        format = SampleFormat::Pcm24;
    else
        return false;
    return true;
}

const char* sampleFormatName(SampleFormat format)
{
    // Any value other than Pcm16 or Pcm24 is named float32.
    switch (format) {
    case SampleFormat::Pcm16: return "pcm16";
    case SampleFormat::Pcm24: return "pcm24";
    default: return "float32";
    }
}

int32_t bytesPerSample(SampleFormat format)
{
    return format == SampleFormat::Pcm16 ? 2 : format == SampleFormat::Pcm24 ? 3 : 4;
}

AudioData readAudioFile(const std::filesystem::path& file)
{
    AudioFileReader reader(file);
    const AudioFileInfo& info = reader.info();
    // Comparing against the quotient avoids overflowing frames × channels. Stereo, for example,
    // allows at most 2^29 frames.
    if (info.frames > kMaxReadSamples / info.channels)
        throw HostError(file.string() + ": " + std::to_string(info.frames) + " frames of " +
                        std::to_string(info.channels) + " channels is more than the " +
                        std::to_string(kMaxReadSamples) + " samples read at most");
    AudioData audio;
    audio.sampleRate = info.sampleRate;
    audio.channels = info.channels;
    constexpr int64_t kChunk = 4096;
    try {
        // The header's count only sizes the buffer: the reading stops where the data does.
        audio.samples.reserve(size_t(info.frames) * size_t(info.channels));
        std::vector<float> chunk(size_t(kChunk) * size_t(info.channels));
        // Reads until the reader gives no more frames, whatever the header claimed.
        for (int64_t got; (got = reader.read(chunk.data(), kChunk)) > 0;) {
            // A file may hold more frames than its header counts, so the cap is checked again for
            // each chunk.
            if (audio.frames + got > kMaxReadSamples / info.channels)
                throw HostError(file.string() + ": more than the " + std::to_string(kMaxReadSamples) +
                                " samples read at most");
            audio.samples.insert(audio.samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
            audio.frames += got;
        }
    } catch (const std::bad_alloc&) {
        // An allocation failure in reserve() or insert() is reported as a HostError.
        throw HostError(file.string() + ": out of memory holding " + std::to_string(info.frames) + " frames of " +
                        std::to_string(info.channels) + " channels");
    }
    return audio;
}

int32_t sampleFormatBits(SampleFormat format)
{
    return format == SampleFormat::Pcm16 ? 16 : format == SampleFormat::Pcm24 ? 24 : 32;
}

int64_t WavWriter::maxFrames(int32_t channels, SampleFormat format)
{
    // max(channels, 1) avoids dividing by zero before the constructor rejects the channel count.
    // Stereo pcm24: (2^32-1-4096)/6 = 715827199 frames.
    return kMaxWavDataBytes / (int64_t(std::max(channels, 1)) * bytesPerSample(format));
}

int64_t WavWriter::maxFrames(const std::filesystem::path& file, int32_t channels, SampleFormat format)
{
    const std::optional<FileType> type = fileTypeForName(file);
    // Types whose sizes are not limited get no cap. A name with no known type falls back to the
    // WAV limit.
    if (type && !sizeLimited(*type))
        return std::numeric_limits<int64_t>::max();
    return maxFrames(channels, format);
}

WavWriter::WavWriter(const std::filesystem::path& file, int32_t sampleRate, int32_t channels, SampleFormat format,
                     WriteMode mode, bool dither)
    : file_(file), channels_(channels), format_(format), mode_(mode), dither_(dither), ditherState_(kDitherSeed)
{
    if (const std::string problem = writeProblem(file, format); !problem.empty())
        fail(problem);
    const FileType type = *fileTypeForName(file);
    // The lossy codecs take floats and keep none of the sample formats.
    if (!keepsSampleFormat(type))
        format_ = SampleFormat::Float32;
    maxFrames_ = maxFrames(file, channels, format_);
    if (channels < 1 || channels > kMaxFileChannels)
        fail("cannot write " + std::to_string(channels) + " channels (1 to " + std::to_string(kMaxFileChannels) + ")");
    if (sampleRate < 1 || sampleRate > kMaxFileSampleRate)
        fail("cannot write at sample rate " + std::to_string(sampleRate) + " Hz (1 to " +
             std::to_string(kMaxFileSampleRate) + ")");
    try {
        // Both buffers are sized once here and never grow; pcm_ exists only for the PCM formats.
        buffer_.resize(size_t(kBufferFrames) * size_t(channels));
        if (format_ != SampleFormat::Float32)
            pcm_.resize(buffer_.size());
    } catch (const std::bad_alloc&) {
        fail("out of memory for the write buffer of " + std::to_string(kBufferFrames) + " frames");
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = sndfileFormat(type, format_);
    SNDFILE* handle = nullptr;
    if (mode == WriteMode::Whole) {
        try {
            replacing_ = std::make_unique<ReplacingFile>(file);
        } catch (const HostError& e) {
            fail(std::string("cannot write the audio file: ") + e.what());
        }
        written_ = replacing_->temporary();
        handle = openForWriting(*replacing_, info);
    } else {
        written_ = file;
        handle = openForWriting(written_, info);
    }
    // With a null handle, sf_strerror reports the error of the failed open.
    if (!handle)
        fail(std::string("cannot write the audio file: ") + sf_strerror(nullptr));
    // The peak chunk carries the time of writing: without it the same samples give the same bytes.
    sf_command(handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // A throw before this line destroys replacing_ with the other members, removing the temporary
    // file; no handle is left open.
    handle_ = handle;
}

WavWriter::~WavWriter()
{
    // A Whole file is never put in place by the destructor. After commit() has run, replacing_ is
    // empty and discard() only closes what is left.
    if (mode_ == WriteMode::Whole) {
        discard();
        return;
    }
    try {
        close();
    } catch (const HostError&) {
        // A destructor cannot report; callers that care call close() themselves.
    }
}

// The source keeps no handle, no buffered frames and no ReplacingFile, so its destructor touches
// no file.
WavWriter::WavWriter(WavWriter&& other) noexcept
    : file_(std::move(other.file_)), written_(std::move(other.written_)), replacing_(std::move(other.replacing_)),
      handle_(std::exchange(other.handle_, nullptr)),
      channels_(other.channels_), format_(other.format_), mode_(other.mode_), frames_(other.frames_),
      buffer_(std::move(other.buffer_)), pcm_(std::move(other.pcm_)), buffered_(std::exchange(other.buffered_, 0)),
      maxFrames_(other.maxFrames_), dither_(other.dither_), ditherState_(other.ditherState_),
      notANumber_(other.notANumber_)
{
}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept
{
    if (this != &other) {
        // Destroying first discards (Whole) or closes (Growing) this writer's own file before it
        // takes the other's.
        this->~WavWriter();
        new (this) WavWriter(std::move(other));
    }
    return *this;
}

void WavWriter::fail(const std::string& what) const
{
    throw HostError(file_.string() + ": " + what);
}

void WavWriter::write(const float* interleaved, int64_t frames)
{
    if (!handle_)
        fail("cannot write to an audio file that is closed");
    if (frames < 0)
        fail("cannot write " + std::to_string(frames) + " frames");
    // Subtracting keeps frames_ ≤ maxFrames_ without overflow. A refused call buffers nothing.
    if (frames > maxFrames_ - frames_)
        fail("more than the " + std::to_string(maxFrames_) + " frames a file of this type with " +
             std::to_string(channels_) + (channels_ == 1 ? " channel of " : " channels of ") + sampleFormatName(format_) + " holds");
    const auto width = static_cast<size_t>(channels_);
    while (frames > 0) {
        // With 16000 frames buffered and 1000 given, 384 fill the buffer and are written, then 616
        // follow.
        const int64_t n = std::min(frames, kBufferFrames - buffered_);
        std::copy_n(interleaved, size_t(n) * width, buffer_.data() + size_t(buffered_) * width);
        interleaved += size_t(n) * width;
        buffered_ += n;
        frames_ += n;
        frames -= n;
        if (buffered_ == kBufferFrames)
            writeBuffer();
    }
}

void WavWriter::writeChannels(const float* const* channelData, int64_t frames)
{
    if (!handle_)
        fail("cannot write to an audio file that is closed");
    if (frames < 0)
        fail("cannot write " + std::to_string(frames) + " frames");
    // For one channel the planar data is already interleaved; write() repeats the checks.
    if (channels_ == 1) {
        write(channelData[0], frames);
        return;
    }
    if (frames > maxFrames_ - frames_)
        fail("more than the " + std::to_string(maxFrames_) + " frames a file of this type with " +
             std::to_string(channels_) + (channels_ == 1 ? " channel of " : " channels of ") + sampleFormatName(format_) + " holds");
    const auto width = static_cast<size_t>(channels_);
    int64_t done = 0;
    while (done < frames) {
        const int64_t n = std::min(frames - done, kBufferFrames - buffered_);
        float* to = buffer_.data() + size_t(buffered_) * width;
        // Each channel is copied into every width-th slot of the buffer, transposing planar data
        // into frames.
        for (size_t c = 0; c < width; ++c) {
            const float* from = channelData[c] + done;
            for (int64_t i = 0; i < n; ++i)
                to[size_t(i) * width + c] = from[i];
        }
        buffered_ += n;
        frames_ += n;
        done += n;
        if (buffered_ == kBufferFrames)
            writeBuffer();
    }
}

void WavWriter::writeBuffer()
{
    if (buffered_ == 0)
        return;
    auto* handle = static_cast<SNDFILE*>(handle_);
    sf_count_t written = 0;
    if (format_ == SampleFormat::Float32) {
        written = sf_writef_float(handle, buffer_.data(), buffered_);
    } else {
        // Dithered (or not) and rounded to the format's steps, then handed over as 32-bit
        // integers whose low bits are zero, which libsndfile shortens without rounding again.
        const bool pcm16 = format_ == SampleFormat::Pcm16;
        // A sample becomes a count of steps (2^15 or 2^23 per unit). The shift then moves that
        // count to the top of an int32.
        const float scale = pcm16 ? 32768.0f : 8388608.0f;
        const int shift = pcm16 ? 16 : 8;
        const size_t count = size_t(buffered_) * size_t(channels_);
        for (size_t i = 0; i < count; ++i) {
            // Two draws are made for every sample, NaN ones included, so the dither sequence
            // depends only on the sample count. Their difference lies in (-1, 1) and is
            // triangular.
            const float tpdf = dither_ ? uniform(ditherState_) - uniform(ditherState_) : 0.0f;
            float sample = buffer_[i];
            if (std::isnan(sample)) { // no integer stands for it: written as silence, and counted
                sample = 0.0f;
                ++notANumber_;
            }
            // floor(x + 0.5) rounds halves upward. pcm16, undithered: 0.5 gives 16384, and 1.0
            // gives 32768, which is clamped to 32767.
            const float v = std::floor(sample * scale + tpdf + 0.5f);
            const float clamped = std::clamp(v, -scale, scale - 1.0f);
            // Clamping first keeps the product in range: 32767·65536 is below 2^31.
            pcm_[i] = static_cast<int32_t>(clamped) * (int32_t(1) << shift);
        }
        written = sf_writef_int(handle, pcm_.data(), buffered_);
    }
    if (written != buffered_)
        fail(std::string("cannot write the audio file: ") + sf_strerror(handle));
    // Cleared only after a complete write; a short write throws with the frames still counted as
    // buffered.
    buffered_ = 0;
}

void WavWriter::flush()
{
    if (!handle_)
        return;
    writeBuffer();
    // Rewrites the header's sizes to match what has reached the file.
    sf_command(static_cast<SNDFILE*>(handle_), SFC_UPDATE_HEADER_NOW, nullptr, 0);
}

void WavWriter::finish()
{
    if (!handle_)
        return;
    // If the last buffer cannot be written, the file is dropped and the error passed on.
    try {
        writeBuffer();
    } catch (...) {
        discard();
        throw;
    }
    // handle_ is cleared before sf_close, so neither discard() nor a second finish() closes it
    // again.
    auto* handle = static_cast<SNDFILE*>(std::exchange(handle_, nullptr));
    const int error = sf_close(handle);
    if (error != 0) {
        discard();
        fail(std::string("cannot finish the audio file: ") + sf_error_number(error));
    }
}

void WavWriter::commit()
{
    // Does nothing while the file is open, for Growing files, or once committed (written_ already
    // equals file_).
    if (handle_ || mode_ != WriteMode::Whole || written_ == file_)
        return;
    try {
        replacing_->commit();
    } catch (...) {
        discard();
        throw;
    }
    // The file is in place now, so releasing the ReplacingFile removes nothing.
    replacing_.reset();
    written_ = file_;
}

void WavWriter::close()
{
    finish();
    commit();
}

void WavWriter::discard() noexcept
{
    if (handle_)
        sf_close(static_cast<SNDFILE*>(std::exchange(handle_, nullptr)));
    // The replacing file removes what it has not put in place.
    replacing_.reset();
    // Nothing left in the buffer can later reach a file.
    buffered_ = 0;
}

} // namespace pmhost::io
