/*
 * Opens an audio file through libsndfile, checks its header against the channel and rate limits,
 * and records the header in info_; read then pulls interleaved float frames until the data ends.
 * The SNDFILE handle is held as void*, which keeps sndfile.h out of the header. The destructor,
 * move assignment and the failing checks all release it through close().
 */
#include "io/audio_file_reader.h"

#include <utility>

#ifdef _WIN32
// Must precede sndfile.h so that it declares sf_wchar_open.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <windows.h>
#endif
#include <sndfile.h>

#include "core/host_error.h"
#include "io/input_file.h"
#include "io/audio_file_limits.h"

namespace pmhost::io {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what)
{
    throw HostError(file.string() + ": " + what);
}

} // namespace

AudioFileReader::AudioFileReader(const std::filesystem::path& file)
{
    info_.file = file;
    checkRegularFile(file, "the audio file");
    SF_INFO info{};
#ifdef _WIN32
    // The wide path opens names the narrow code page cannot spell.
    SNDFILE* handle = sf_wchar_open(file.wstring().c_str(), SFM_READ, &info);
#else
    SNDFILE* handle = sf_open(file.string().c_str(), SFM_READ, &info);
#endif
    if (!handle)
        fail(file, std::string("cannot read the audio file: ") + sf_strerror(nullptr));
    handle_ = handle;
    if (info.channels < 1 || info.channels > kMaxFileChannels) {
        // Closed here because a destructor never runs for an object whose constructor throws.
        close();
        fail(file, std::to_string(info.channels) + " channels (at most " + std::to_string(kMaxFileChannels) +
                       " are read)");
    }
    if (info.samplerate < 1 || info.samplerate > kMaxFileSampleRate) {
        close();
        fail(file, "sample rate " + std::to_string(info.samplerate) + " Hz is outside 1 to " +
                       std::to_string(kMaxFileSampleRate));
    }
    info_.sampleRate = info.samplerate;
    info_.channels = info.channels;
    // A negative count from the header is stored as 0.
    info_.frames = info.frames < 0 ? 0 : info.frames;
    // The subtype bits give the stored width; PCM_S8 and PCM_U8 both give 8, and every other
    // subtype gives 0 with floating left false.
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: info_.bits = 8; break;
    case SF_FORMAT_PCM_16: info_.bits = 16; break;
    case SF_FORMAT_PCM_24: info_.bits = 24; break;
    case SF_FORMAT_PCM_32: info_.bits = 32; break;
    case SF_FORMAT_FLOAT: info_.bits = 32; info_.floating = true; break;
    case SF_FORMAT_DOUBLE: info_.bits = 64; info_.floating = true; break;
    default: info_.bits = 0; break;
    }
}

AudioFileReader::~AudioFileReader()
{
    close();
}

AudioFileReader::AudioFileReader(AudioFileReader&& other) noexcept
    : info_(std::move(other.info_)), handle_(std::exchange(other.handle_, nullptr))
{
}

AudioFileReader& AudioFileReader::operator=(AudioFileReader&& other) noexcept
{
    if (this != &other) {
        // The reader's own file is closed before it takes the other's; the self check keeps it
        // from closing the handle it would keep.
        close();
        info_ = std::move(other.info_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void AudioFileReader::close() noexcept
{
    if (handle_)
        sf_close(static_cast<SNDFILE*>(std::exchange(handle_, nullptr)));
}

int64_t AudioFileReader::read(float* out, int64_t frames)
{
    // A moved-from reader or a request of zero or fewer frames returns 0 without calling
    // libsndfile.
    if (!handle_ || frames <= 0)
        return 0;
    auto* handle = static_cast<SNDFILE*>(handle_);
    const sf_count_t got = sf_readf_float(handle, out, frames);
    // A short read without an error is the normal end of data; only a read of no frames with an
    // error set throws.
    if (got <= 0 && sf_error(handle) != SF_ERR_NO_ERROR)
        fail(info_.file, std::string("cannot read the audio file: ") + sf_strerror(handle));
    return got < 0 ? 0 : got;
}

AudioFileInfo probeAudioFile(const std::filesystem::path& file)
{
    // The temporary reader closes its file at the end of the statement, after info is copied out.
    return AudioFileReader(file).info();
}

} // namespace pmhost::io
