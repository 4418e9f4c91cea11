#include "session/input_feeds.h"

#include <algorithm>
#include <new>

#include "core/host_error.h"
#include "io/rate_converter.h"

namespace pmhost {

// One audio file being read.
struct InputFeeds::Stream {
    const io::AudioFileInfo* info = nullptr;
    io::AudioFileReader reader;
    // A file at another rate than the patch's: its frames converted as they are read.
    std::unique_ptr<io::RateConverter> converter;
    size_t channels = 1;
    int64_t remaining = 0;  // frames the run may still take from the file
    bool ended = false;     // the reader reached the end, or the run's
    bool dataEnded = false; // the reader reached the end of the data
    int64_t delivered = 0;  // frames of data handed to the run (at its rate)
    std::vector<float> block;   // this block's frames, interleaved
    // Frames read and not yet used (Direct), or on their way into the ring (Ahead).
    std::vector<float> buffer;
    int64_t bufferFrames = 0;
    int64_t bufferAt = 0;
    // Ahead: frames read for the processing thread.
    std::unique_ptr<FrameRing> ring;

    explicit Stream(const io::AudioFileInfo& i) : info(&i), reader(i.file)
    {
        // The inputs' channels were checked against the file as the patch was read; a file
        // replaced since then is read as it was or not at all.
        const io::AudioFileInfo& now = reader.info();
        if (now.channels != i.channels || now.sampleRate != i.sampleRate)
            throw HostError(i.file.string() + ": changed since the patch was read (" + std::to_string(i.channels) +
                            " channels at " + std::to_string(i.sampleRate) + " Hz then, " +
                            std::to_string(now.channels) + " at " + std::to_string(now.sampleRate) +
                            " Hz now): run it again");
    }

    // Up to `frames` frames into `out`; 0 at the end (of the file or of what the run needs).
    int64_t read(float* out, int64_t frames)
    {
        if (ended)
            return 0;
        const int64_t want = std::min(frames, remaining);
        const int64_t got = converter ? converter->read(reader, out, want) : reader.read(out, want);
        remaining -= got;
        if (got == 0)
            dataEnded = true;
        if (got == 0 || remaining == 0)
            ended = true;
        return got;
    }
};

namespace {

// The channels of `file` that the patch's inputs take, ascending: only those are converted.
std::vector<int32_t> channelsUsed(const Patch& patch, const io::AudioFileInfo* file)
{
    std::vector<int32_t> used;
    for (const AudioFeed& f : patch.audioFeeds)
        if (f.file.get() == file && std::find(used.begin(), used.end(), f.channel) == used.end())
            used.push_back(f.channel);
    std::sort(used.begin(), used.end());
    return used;
}

} // namespace

InputFeeds::InputFeeds(const PreparedRun& run, Engine& engine, Reading reading, int64_t runFrames, int64_t aheadFrames)
    : engine_(engine), reading_(reading)
{
    const Patch& patch = *run.patch;
    const auto block = static_cast<size_t>(engine.maxBlockSize());
    for (const AudioFeed& f : patch.audioFeeds) {
        Feed feed;
        feed.index = engine.addExternalInput(f.to, f.streaming());
        feed.channel = f.channel;
        if (f.signal) {
            feed.generator.emplace(*f.signal, run.sampleRate);
        } else {
            const auto same = std::find_if(streams_.begin(), streams_.end(),
                                           [&](const auto& s) { return s->info == f.file.get(); });
            if (same != streams_.end()) {
                feed.stream = same->get();
            } else {
                auto s = std::make_unique<Stream>(*f.file);
                if (s->reader.info().sampleRate != run.sampleRate)
                    s->converter =
                        std::make_unique<io::RateConverter>(s->reader.info(), run.sampleRate, channelsUsed(patch, f.file.get()));
                s->channels = static_cast<size_t>(s->reader.info().channels);
                s->remaining = std::max<int64_t>(runFrames, 0);
                s->ended = s->remaining == 0;
                try {
                    s->block.assign(block * s->channels, 0.0f);
                    s->buffer.assign(static_cast<size_t>(kReadFrames) * s->channels, 0.0f);
                    if (reading == Reading::Ahead)
                        s->ring = std::make_unique<FrameRing>(s->channels, static_cast<size_t>(std::max<int64_t>(aheadFrames, 1)));
                } catch (const std::bad_alloc&) {
                    throw HostError(f.file->file.string() + ": out of memory for the buffers reading " +
                                    std::to_string(s->channels) + " channels");
                }
                feed.stream = s.get();
                streams_.push_back(std::move(s));
            }
        }
        feeds_.push_back(std::move(feed));
    }
    if (reading == Reading::Ahead)
        readAhead();
}

InputFeeds::~InputFeeds() = default;

void InputFeeds::readAhead()
{
    for (auto& owned : streams_) {
        Stream& s = *owned;
        if (s.ended)
            continue;
        std::vector<float>& scratch = s.buffer;
        for (;;) {
            const auto room = static_cast<int64_t>(s.ring->space());
            if (room == 0)
                break;
            const int64_t want = std::min<int64_t>(room, kReadFrames);
            const int64_t got = s.read(scratch.data(), want);
            if (got > 0)
                s.ring->write(scratch.data(), static_cast<size_t>(got));
            if (s.ended) {
                s.ring->finish();
                break;
            }
        }
    }
}

void InputFeeds::advance(Stream& s, int32_t frames)
{
    float* out = s.block.data();
    int64_t need = frames;
    if (reading_ == Reading::Ahead) {
        // Once finished() is seen, every frame written before it is there to be read.
        const bool finished = s.ring->finished();
        const size_t got = s.ring->read(out, static_cast<size_t>(need));
        need -= static_cast<int64_t>(got);
        out += got * s.channels;
        if (need > 0 && !finished)
            late_.fetch_add(static_cast<uint64_t>(need), std::memory_order_relaxed);
    } else {
        while (need > 0) {
            if (s.bufferAt == s.bufferFrames) {
                s.bufferAt = 0;
                s.bufferFrames = s.read(s.buffer.data(), kReadFrames);
                if (s.bufferFrames == 0)
                    break;
            }
            const int64_t n = std::min(need, s.bufferFrames - s.bufferAt);
            std::copy_n(s.buffer.data() + static_cast<size_t>(s.bufferAt) * s.channels, static_cast<size_t>(n) * s.channels,
                        out);
            out += static_cast<size_t>(n) * s.channels;
            s.bufferAt += n;
            need -= n;
        }
    }
    s.delivered += frames - need;
    std::fill_n(out, static_cast<size_t>(need) * s.channels, 0.0f);
}

bool InputFeeds::filesEnded() const
{
    return std::all_of(streams_.begin(), streams_.end(), [](const auto& s) { return s->dataEnded; });
}

std::vector<InputFeeds::FileEnd> InputFeeds::fileEnds() const
{
    std::vector<FileEnd> ends;
    for (const auto& s : streams_)
        ends.push_back({s->info->file, s->dataEnded, s->delivered});
    return ends;
}

void InputFeeds::fill(int32_t frames)
{
    for (auto& s : streams_)
        advance(*s, frames);
    for (Feed& f : feeds_) {
        float* to = engine_.externalInput(f.index).data();
        if (f.generator) {
            f.generator->fill(to, frames);
            continue;
        }
        const Stream& s = *f.stream;
        const float* from = s.block.data() + f.channel;
        if (s.channels == 1) {
            std::copy_n(from, frames, to);
            continue;
        }
        for (int32_t i = 0; i < frames; ++i)
            to[i] = from[static_cast<size_t>(i) * s.channels];
    }
}

} // namespace pmhost
