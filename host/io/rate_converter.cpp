#include "io/rate_converter.h"

#include <algorithm>
#include <limits>
#include <new>

#include <samplerate.h>

#include "core/host_error.h"

namespace pmhost::io {

namespace {

// The converter's limit on the ratio of the rates, either way.
constexpr int64_t kMaxRatio = 256;
// Frames asked of the converter in one call: its counts are `long`, 32 bits on Windows.
constexpr int64_t kMaxCall = int64_t(1) << 20;

} // namespace

std::string RateConverter::refusal(int32_t from, int32_t to, int32_t channels)
{
    if (from < 1 || to < 1)
        return "a sample rate must be at least 1 Hz";
    if (int64_t(to) > kMaxRatio * from || int64_t(from) > kMaxRatio * to)
        return std::to_string(from) + " Hz and " + std::to_string(to) +
               " Hz are more than a factor of 256 apart, beyond what the converter takes";
    if (channels < 1 || channels > kMaxChannels)
        return std::to_string(channels) + " channels: the converter takes at most " + std::to_string(kMaxChannels);
    return {};
}

int64_t RateConverter::convertedFrames(int64_t frames, int32_t from, int32_t to)
{
    if (frames <= 0 || from < 1 || to < 1)
        return 0;
    // frames * to / from, rounded, without overflowing: whole seconds and the rest apart.
    const int64_t seconds = frames / from;
    const int64_t rest = frames % from;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (seconds > (kMax - to) / to)
        return kMax;
    return seconds * to + (rest * to + from / 2) / from;
}

RateConverter::RateConverter(const AudioFileInfo& info, int32_t rate)
    : file_(info.file), channels_(static_cast<size_t>(std::max(info.channels, 1))),
      ratio_(double(rate) / double(info.sampleRate)),
      remaining_(convertedFrames(info.frames, info.sampleRate, rate))
{
    const std::string why = refusal(info.sampleRate, rate, info.channels);
    if (!why.empty())
        throw HostError(file_.string() + ": cannot convert from " + std::to_string(info.sampleRate) + " Hz to " +
                        std::to_string(rate) + " Hz: " + why);
    int error = 0;
    state_ = src_new(SRC_SINC_BEST_QUALITY, info.channels, &error);
    if (!state_)
        throw HostError(file_.string() + ": cannot convert from " + std::to_string(info.sampleRate) + " Hz to " +
                        std::to_string(rate) + " Hz: " + src_strerror(error));
    try {
        input_.assign(static_cast<size_t>(kReadFrames) * channels_, 0.0f);
    } catch (const std::bad_alloc&) {
        src_delete(static_cast<SRC_STATE*>(state_));
        throw HostError(file_.string() + ": out of memory for the buffers converting " + std::to_string(channels_) +
                        " channels");
    }
}

RateConverter::~RateConverter()
{
    if (state_)
        src_delete(static_cast<SRC_STATE*>(state_));
}

int64_t RateConverter::read(AudioFileReader& reader, float* out, int64_t frames)
{
    int64_t given = 0;
    while (given < frames && remaining_ > 0) {
        if (inputAt_ == inputFrames_ && !fileEnded_) {
            inputAt_ = 0;
            inputFrames_ = reader.read(input_.data(), kReadFrames);
            fileEnded_ = inputFrames_ == 0;
        }
        SRC_DATA data{};
        data.data_in = input_.data() + static_cast<size_t>(inputAt_) * channels_;
        data.input_frames = static_cast<long>(inputFrames_ - inputAt_);
        data.data_out = out + static_cast<size_t>(given) * channels_;
        data.output_frames = static_cast<long>(std::min({frames - given, remaining_, kMaxCall}));
        data.end_of_input = fileEnded_ ? 1 : 0;
        data.src_ratio = ratio_;
        const int error = src_process(static_cast<SRC_STATE*>(state_), &data);
        if (error != 0)
            throw HostError(file_.string() + ": converting its rate failed: " + src_strerror(error));
        inputAt_ += data.input_frames_used;
        given += data.output_frames_gen;
        remaining_ -= data.output_frames_gen;
        if (data.input_frames_used == 0 && data.output_frames_gen == 0) {
            if (fileEnded_)
                break;  // the converter's tail is spent
            if (inputAt_ < inputFrames_)
                throw HostError(file_.string() + ": converting its rate stalled");
        }
    }
    return given;
}

} // namespace pmhost::io
