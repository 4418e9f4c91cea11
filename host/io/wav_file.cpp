#include "io/wav_file.h"

#include <algorithm>
#include <utility>

#ifdef _WIN32
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <windows.h>
#endif
#include <sndfile.h>

#include "core/host_error.h"

namespace pmhost::io {

namespace {

// Beyond these an audio file is a mistake or an attack rather than an input.
constexpr int32_t kMaxChannels = 256;
constexpr int64_t kMaxSamples = int64_t(1) << 30; // 4 GiB of floats
constexpr int32_t kMaxSampleRate = 1536000;

SNDFILE* openFile(const std::filesystem::path& file, int mode, SF_INFO& info)
{
#ifdef _WIN32
    return sf_wchar_open(file.wstring().c_str(), mode, &info);
#else
    return sf_open(file.string().c_str(), mode, &info);
#endif
}

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what)
{
    throw HostError(file.string() + ": " + what);
}

} // namespace

AudioData readAudioFile(const std::filesystem::path& file)
{
    SF_INFO info{};
    SNDFILE* handle = openFile(file, SFM_READ, info);
    if (!handle)
        fail(file, std::string("cannot read the audio file: ") + sf_strerror(nullptr));
    struct Closer {
        SNDFILE* handle;
        ~Closer() { sf_close(handle); }
    } closer{handle};

    if (info.channels < 1 || info.channels > kMaxChannels)
        fail(file, std::to_string(info.channels) + " channels (at most " + std::to_string(kMaxChannels) +
                       " are read)");
    if (info.samplerate < 1 || info.samplerate > kMaxSampleRate)
        fail(file, "sample rate " + std::to_string(info.samplerate) + " Hz is outside 1 to " +
                       std::to_string(kMaxSampleRate));
    if (info.frames > kMaxSamples / info.channels)
        fail(file, std::to_string(info.frames) + " frames of " + std::to_string(info.channels) +
                       " channels is more than the " + std::to_string(kMaxSamples) + " samples read at most");

    AudioData audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    // The header's count only sizes the buffer: the reading stops where the data does.
    audio.samples.reserve(size_t(std::max<sf_count_t>(info.frames, 0)) * size_t(info.channels));
    constexpr sf_count_t kChunk = 4096;
    std::vector<float> chunk(size_t(kChunk) * size_t(info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(handle, chunk.data(), kChunk);
        if (got <= 0)
            break;
        if (audio.frames + got > kMaxSamples / info.channels)
            fail(file, "more than the " + std::to_string(kMaxSamples) + " samples read at most");
        audio.samples.insert(audio.samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
        audio.frames += got;
    }
    if (sf_error(handle) != SF_ERR_NO_ERROR)
        fail(file, std::string("cannot read the audio file: ") + sf_strerror(handle));
    return audio;
}

WavWriter::WavWriter(const std::filesystem::path& file, int32_t sampleRate, int32_t channels)
    : file_(file), channels_(channels)
{
    if (channels < 1 || channels > kMaxChannels)
        fail(file, "cannot write " + std::to_string(channels) + " channels (1 to " + std::to_string(kMaxChannels) +
                       ")");
    if (sampleRate < 1 || sampleRate > kMaxSampleRate)
        fail(file, "cannot write at sample rate " + std::to_string(sampleRate) + " Hz (1 to " +
                       std::to_string(kMaxSampleRate) + ")");
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* handle = openFile(file, SFM_WRITE, info);
    if (!handle)
        fail(file, std::string("cannot write the audio file: ") + sf_strerror(nullptr));
    // The peak chunk carries the time of writing: without it the same samples give the same bytes.
    sf_command(handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    handle_ = handle;
}

WavWriter::~WavWriter()
{
    try {
        close();
    } catch (const HostError&) {
        // A destructor cannot report; callers that care call close() themselves.
    }
}

WavWriter::WavWriter(WavWriter&& other) noexcept
    : file_(std::move(other.file_)), handle_(std::exchange(other.handle_, nullptr)), channels_(other.channels_),
      frames_(other.frames_)
{
}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept
{
    if (this != &other) {
        try {
            close();
        } catch (const HostError&) {
        }
        file_ = std::move(other.file_);
        handle_ = std::exchange(other.handle_, nullptr);
        channels_ = other.channels_;
        frames_ = other.frames_;
    }
    return *this;
}

void WavWriter::write(const float* interleaved, int64_t frames)
{
    if (!handle_)
        fail(file_, "cannot write to an audio file that is closed");
    if (frames < 0)
        fail(file_, "cannot write " + std::to_string(frames) + " frames");
    if (frames_ + frames > kMaxSamples / channels_)
        fail(file_, "more than the " + std::to_string(kMaxSamples) + " samples written at most");
    if (frames == 0)
        return;
    auto* handle = static_cast<SNDFILE*>(handle_);
    const sf_count_t written = sf_writef_float(handle, interleaved, frames);
    if (written != frames)
        fail(file_, std::string("cannot write the audio file: ") + sf_strerror(handle));
    frames_ += frames;
}

void WavWriter::close()
{
    if (!handle_)
        return;
    auto* handle = static_cast<SNDFILE*>(std::exchange(handle_, nullptr));
    const int error = sf_close(handle);
    if (error != 0)
        fail(file_, std::string("cannot finish the audio file: ") + sf_error_number(error));
}

} // namespace pmhost::io
