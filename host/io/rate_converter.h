#pragma once

// An audio file's frames converted to another sample rate as they are read: libsoxr's
// very-high-quality converter (28-bit precision, linear phase, the band kept to 91% of the
// lower rate's half, images and aliases below -170 dB), fed a stretch of the file at a time, so
// memory stays that of its buffers whatever the file's length. Only the channels the run uses
// are converted; the others read as silence.
//
// The converter designs its filter with the platform's maths library and picks its vector code
// by the processor, so builds may differ in the last bits of a sample: every build stays within
// 2^-24 of full scale of the exact result (a 32-bit float's step at full scale).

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

    // A converter for the file `info` describes into `rate` Hz, of the channels `used` (0-based,
    // ascending; empty: all of them). HostError naming the file when refusal() has a reason or
    // the converter's memory cannot be had.
    RateConverter(const AudioFileInfo& info, int32_t rate, std::vector<int32_t> used = {});
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Up to `frames` interleaved frames of all the file's channels at the new rate into `out`
    // (the unused channels 0), reading `reader` (the file `info` describes, from where the last
    // call left it) as far as they need; 0 once the file and the converter's tail are spent,
    // and never more than convertedFrames() of the file's length. HostError when the file
    // cannot be read or the converter fails.
    int64_t read(AudioFileReader& reader, float* out, int64_t frames);

private:
    // The file's next stretch into input_, its used channels packed when some are left out.
    void readInput(AudioFileReader& reader);

    std::filesystem::path file_;
    size_t channels_ = 1;      // the file's
    std::vector<int32_t> used_; // the channels converted, all of them when as many as channels_
    void* state_ = nullptr;    // soxr_t
    std::vector<float> read_;  // a stretch as read, all channels (only when some are left out)
    std::vector<float> input_; // frames for the converter (used channels) not yet taken by it
    std::vector<float> output_; // converted frames of the used channels (only when some are left out)
    int64_t inputFrames_ = 0;
    int64_t inputAt_ = 0;
    bool fileEnded_ = false;
    int64_t remaining_ = 0;  // frames still to give
};

} // namespace pmhost::io
