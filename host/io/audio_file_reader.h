#pragma once

// Reading audio files (anything libsndfile reads) a stretch at a time, as floats: a run reads
// as far as it needs and holds no more than its buffers.

#include <cstdint>
#include <filesystem>

namespace pmhost::io {

struct AudioFileInfo {
    std::filesystem::path file;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int64_t frames = 0;  // as the header says; the reading stops where the data does
    // The bits each sample is stored in: 8, 16, 24 or 32 for PCM (FLAC among it), 32 for float,
    // 64 for double; 0 for a lossy codec (Vorbis, Opus, MP3), which keeps no sample format.
    int32_t bits = 0;
    bool floating = false;  // the samples are stored as floats
};

class AudioFileReader {
public:
    // Opens `file`: a regular file (io/input_file.h) whose header gives 1 to 256 channels and a
    // rate of 1 Hz to 1.536 MHz. Throws HostError naming the file and the reason.
    explicit AudioFileReader(const std::filesystem::path& file);
    ~AudioFileReader();
    AudioFileReader(AudioFileReader&& other) noexcept;
    AudioFileReader& operator=(AudioFileReader&& other) noexcept;
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const AudioFileInfo& info() const { return info_; }

    // Up to `frames` interleaved frames into `out` (frames * channels floats); returns the
    // frames read, 0 at the end of the data. HostError when the file cannot be read.
    int64_t read(float* out, int64_t frames);

private:
    void close() noexcept;

    AudioFileInfo info_;
    void* handle_ = nullptr;  // SNDFILE*
};

// The header of `file` only (the reader above, opened and closed).
AudioFileInfo probeAudioFile(const std::filesystem::path& file);

} // namespace pmhost::io
