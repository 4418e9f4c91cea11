#pragma once

// Audio files: reading anything libsndfile reads, writing 32-bit float WAV.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pmhost::io {

struct AudioData {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int64_t frames = 0;
    std::vector<float> samples; // interleaved: frames * channels
};

// Reads a whole audio file as floats. Throws HostError naming the file and the reason.
AudioData readAudioFile(const std::filesystem::path& file);

// Writes a 32-bit float WAV file. The same input gives the same bytes every run (no date or
// time chunks). Throws HostError naming the file and the reason.
class WavWriter {
public:
    WavWriter(const std::filesystem::path& file, int32_t sampleRate, int32_t channels = 1);
    ~WavWriter();
    WavWriter(WavWriter&& other) noexcept;
    WavWriter& operator=(WavWriter&& other) noexcept;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    void write(const float* interleaved, int64_t frames);
    void close(); // also on destruction; a failure there is only reported by close()

    int32_t channels() const { return channels_; }
    int64_t framesWritten() const { return frames_; }

private:
    std::filesystem::path file_;
    void* handle_ = nullptr; // SNDFILE*
    int32_t channels_ = 0;
    int64_t frames_ = 0;
};

} // namespace pmhost::io
