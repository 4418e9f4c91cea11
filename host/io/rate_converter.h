#pragma once

// An audio file's frames converted to another sample rate as they are read: libsamplerate's
// best sinc converter, fed a stretch of the file at a time, so memory stays that of its buffers
// whatever the file's length. The same arithmetic on every platform (fixed filter tables, no
// library maths), so a converted file gives the same samples everywhere.

#include <cstdint>
#include <string>
#include <vector>

#include "io/audio_file_reader.h"

namespace pmhost::io {

class RateConverter {
public:
    // The converter takes up to this many channels in one state.
    static constexpr int32_t kMaxChannels = 128;
    // Frames read from the file at a time.
    static constexpr int64_t kReadFrames = 4096;

    // Why `channels` channels at `from` Hz cannot be converted to `to` Hz (a ratio beyond 256
    // either way, too many channels), or empty when they can.
    static std::string refusal(int32_t from, int32_t to, int32_t channels);
    // How long `frames` frames at `from` Hz last at `to` Hz, to the nearest frame (saturating
    // at the largest int64_t).
    static int64_t convertedFrames(int64_t frames, int32_t from, int32_t to);

    // A converter for the file `info` describes into `rate` Hz. HostError naming the file when
    // refusal() has a reason or the converter's memory cannot be had.
    RateConverter(const AudioFileInfo& info, int32_t rate);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Up to `frames` interleaved frames at the new rate into `out`, reading `reader` (the file
    // `info` describes, from where the last call left it) as far as they need; 0 once the file
    // and the converter's tail are spent, and never more than convertedFrames() of the file's
    // length. HostError when the file cannot be read or the converter fails.
    int64_t read(AudioFileReader& reader, float* out, int64_t frames);

private:
    std::filesystem::path file_;
    size_t channels_ = 1;
    double ratio_ = 1;
    void* state_ = nullptr;  // SRC_STATE*
    std::vector<float> input_;  // frames read from the file and not yet taken by the converter
    int64_t inputFrames_ = 0;
    int64_t inputAt_ = 0;
    bool fileEnded_ = false;
    int64_t remaining_ = 0;  // frames still to give
};

} // namespace pmhost::io
