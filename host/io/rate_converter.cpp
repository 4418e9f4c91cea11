/*
 * Converts an audio file's sample rate as its frames are read, through a soxr converter,
 * optionally on a subset of its channels. The constructor checks the rates and channels, sizes the
 * buffers and creates the converter. read() fills its output by refilling input through
 * readInput() whenever the buffered frames are used up, and feeding the rest to the converter.
 * Once the file ends, it passes no input so the converter flushes its tail. remaining_ stops the
 * output at the length the rate ratio predicts. In packed mode, only the chosen channels are
 * converted and are spread back to their places among the file's channels, with the others zeroed.
 */
#include "io/rate_converter.h"

#include <algorithm>
#include <limits>
#include <new>

#include <soxr.h>

#include "core/host_error.h"

namespace pmhost::io {

namespace {

// The converter's limit on the ratio of the rates, either way.
constexpr int64_t kMaxRatio = 256;
// Frames asked of the converter in one call.
constexpr int64_t kMaxCall = int64_t(1) << 20;

// Casts the stored converter handle back to soxr's type.
soxr_t stateOf(void* state)
{
    return static_cast<soxr_t>(state);
}

} // namespace

// An empty string means the conversion is accepted. For example, 1000 Hz to 300000 Hz is refused
// because 300000 > 256 × 1000.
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

// Example: 100000 frames from 44100 Hz to 48000 Hz gives 2 seconds and 11800 left over. 2 × 48000
// + (11800 × 48000 + 22050) / 44100 = 96000 + 12844 = 108844.
int64_t RateConverter::convertedFrames(int64_t frames, int32_t from, int32_t to)
{
    if (frames <= 0 || from < 1 || to < 1)
        return 0;
    // frames * to / from, rounded, without overflowing: whole seconds and the rest apart.
    const int64_t seconds = frames / from;
    const int64_t rest = frames % from;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // If seconds × to would overflow, the result saturates at the largest int64; rest × to stays
    // below 2^62.
    if (seconds > (kMax - to) / to)
        return kMax;
    return seconds * to + (rest * to + from / 2) / from;
}

// remaining_ is computed in the initializer list, before the rates are checked; it is 0 for a
// non-positive rate. channels_ is at least 1.
RateConverter::RateConverter(const AudioFileInfo& info, int32_t rate, std::vector<int32_t> used)
    : file_(info.file), channels_(static_cast<size_t>(std::max(info.channels, 1))), used_(std::move(used)),
      remaining_(convertedFrames(info.frames, info.sampleRate, rate))
{
    const std::string cannot = file_.string() + ": cannot convert from " + std::to_string(info.sampleRate) +
                               " Hz to " + std::to_string(rate) + " Hz: ";
    const std::string why = refusal(info.sampleRate, rate, info.channels);
    if (!why.empty())
        throw HostError(cannot + why);
    // Channels are indexed from 0, but messages show them counted from 1.
    for (const int32_t c : used_)
        if (c < 0 || static_cast<size_t>(c) >= channels_)
            throw HostError(cannot + "no channel " + std::to_string(c + 1) + " in " + std::to_string(channels_));
    // An empty list, or one the size of the file's channel count, is replaced by all channels in
    // file order.
    if (used_.empty() || used_.size() == channels_) {
        used_.resize(channels_);
        for (size_t c = 0; c < channels_; ++c)
            used_[c] = static_cast<int32_t>(c);
    }
    // packed means a subset of channels: read_ holds whole file frames and output_ holds the
    // converter's output for just the chosen channels.
    const bool packed = used_.size() < channels_;
    try {
        input_.assign(static_cast<size_t>(kReadFrames) * used_.size(), 0.0f);
        if (packed) {
            read_.assign(static_cast<size_t>(kReadFrames) * channels_, 0.0f);
            output_.assign(static_cast<size_t>(kReadFrames) * used_.size(), 0.0f);
        }
    } catch (const std::bad_alloc&) {
        throw HostError(file_.string() + ": out of memory for the buffers converting " + std::to_string(used_.size()) +
                        " channels");
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    // Flat to 95% of the lower rate's half (20.9 kHz of 44.1 kHz), not the 91% it keeps by default.
    quality.passband_end = 0.95;
    // One thread: a batch already converts its files side by side, one per core.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    state_ = soxr_create(double(info.sampleRate), double(rate), static_cast<unsigned>(used_.size()), &error, &io,
                         &quality, &runtime);
    // A missing state or an error text from soxr both count as failure.
    if (!state_ || error)
        throw HostError(cannot + (error ? error : "the converter could not be made"));
}

RateConverter::~RateConverter()
{
    if (state_)
        soxr_delete(stateOf(state_));
}

// In packed mode, the chosen channels are copied from whole frames into input_ in the order given
// by used_.
void RateConverter::readInput(AudioFileReader& reader)
{
    inputAt_ = 0;
    if (read_.empty()) {
        inputFrames_ = reader.read(input_.data(), kReadFrames);
    } else {
        inputFrames_ = reader.read(read_.data(), kReadFrames);
        const size_t n = used_.size();
        for (int64_t i = 0; i < inputFrames_; ++i)
            for (size_t k = 0; k < n; ++k)
                input_[static_cast<size_t>(i) * n + k] =
                    read_[static_cast<size_t>(i) * channels_ + static_cast<size_t>(used_[k])];
    }
    // A read that returns 0 frames marks the end of the file, which switches read() to draining
    // the converter.
    fileEnded_ = inputFrames_ == 0;
}

// Returns the frames written to out, interleaved over the file's channels. The count is smaller
// than asked for only once remaining_ runs out or the converter's tail is spent.
int64_t RateConverter::read(AudioFileReader& reader, float* out, int64_t frames)
{
    const size_t n = used_.size();
    const bool packed = !output_.empty();
    int64_t given = 0;
    while (given < frames && remaining_ > 0) {
        if (inputAt_ == inputFrames_ && !fileEnded_)
            readInput(reader);
        // Packed: converted into output_ and spread over the file's channels below.
        float* to = packed ? output_.data() : out + static_cast<size_t>(given) * channels_;
        // In packed mode, the output cannot exceed output_, which holds kReadFrames frames.
        const int64_t room = std::min({frames - given, remaining_, packed ? kReadFrames : kMaxCall});
        size_t used = 0;
        size_t made = 0;
        // No input at the end: the converter gives its tail.
        const float* from = fileEnded_ ? nullptr : input_.data() + static_cast<size_t>(inputAt_) * n;
        const soxr_error_t error =
            soxr_process(stateOf(state_), from, static_cast<size_t>(inputFrames_ - inputAt_), &used, to,
                         static_cast<size_t>(room), &made);
        if (error)
            throw HostError(file_.string() + ": converting its rate failed: " + error);
        if (packed) {
            float* frame = out + static_cast<size_t>(given) * channels_;
            // Channels outside the chosen set are written as silence.
            std::fill_n(frame, made * channels_, 0.0f);
            for (size_t i = 0; i < made; ++i, frame += channels_)
                for (size_t k = 0; k < n; ++k)
                    frame[used_[k]] = output_[i * n + k];
        }
        inputAt_ += static_cast<int64_t>(used);
        given += static_cast<int64_t>(made);
        remaining_ -= static_cast<int64_t>(made);
        // If nothing was used or made while buffered input is still waiting, the loop could never
        // make progress, so this is an error.
        if (used == 0 && made == 0) {
            if (fileEnded_)
                break;  // the converter's tail is spent
            if (inputAt_ < inputFrames_)
                throw HostError(file_.string() + ": converting its rate stalled");
        }
    }
    return given;
}

} // namespace pmhost::io
