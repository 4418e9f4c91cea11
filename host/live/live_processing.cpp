/*
 * Runs each device cycle on the audio thread: it cuts the cycle into engine-sized blocks and, for
 * each, queues timed messages and device MIDI, fills file and device audio inputs, runs the
 * engine, and copies outputs to the device and the recording ring. The constructor resolves pins
 * to buffers up front; the engine's log leaves through a queue drained by popLogged().
 */
#include "live/live_processing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <readerwriterqueue/readerwriterqueue.h>

#include "core/allocation_counter.h"
#include "live/crash_report.h"
#include "session/recording.h"

namespace pmhost {

namespace {

// How far ahead of the callback the patch's audio files are read.
constexpr int kReadAheadSeconds = 2;

} // namespace

struct LiveProcessing::LogQueue {
    explicit LogQueue(size_t capacity) : entries(capacity) {}
    moodycamel::ReaderWriterQueue<LoggedEvent> entries;
};

LiveProcessing::LiveProcessing(const PreparedRun& run, const LivePorts& ports, AudioDevice& device, Engine& engine,
                               LiveValueQueue& toPanels, FrameRing* recording, EventLog* log)
    : device_(device), engine_(engine), toPanels_(toPanels), recording_(recording), log_(log),
      feeds_(run, engine, InputFeeds::Reading::Ahead, INT64_MAX, int64_t(kReadAheadSeconds) * device.sampleRate()),
      messages_(run), meter_(device.sampleRate())
{
    // runBlock copies outputSamples_[i] to device output i, so this order must match the order the
    // ports were added to the device.
    for (const LivePort& p : ports.outputs) {
        outputs_.push_back({p.pin, -1});
        outputSamples_.push_back(engine.outputBuffer(p.pin));
    }
    for (const LivePort& p : ports.inputs)
        inputs_.push_back({p.pin, engine.addExternalInput(p.pin, true)});
    for (size_t i = 0; i < ports.midi.size(); ++i) {
        midi_.push_back(ports.midi[i].pin);
        // An empty PinRef when there is no log keeps midiSources_ as long as midi_, since runBlock
        // indexes both by port.
        midiSources_.push_back(log_ ? log_->addSource(device.midiInputName(static_cast<int>(i))) : PinRef{});
    }
    if (recording_)
        for (const PinRef& pin : recordedPins(*run.patch))
            recordedBuffers_.push_back(engine.outputBuffer(pin));
    if (log_) {
        // Fixed slots: passLog() uses try_enqueue, which fails rather than grows when they are
        // full, and counts the entry in lostLog_.
        logQueue_ = std::make_unique<LogQueue>(16384);
        // The values a block brings are on their way out before a processor can crash or stall
        // on one of them.
        engine_.onValuesTaken([](void* self) noexcept { static_cast<LiveProcessing*>(self)->passLog(); }, this);
    }
}

LiveProcessing::~LiveProcessing()
{
    // Unhooked first, so the engine no longer calls passLog() on a destroyed object.
    if (log_)
        engine_.onValuesTaken(nullptr, nullptr);
}

int64_t LiveProcessing::busyNanoseconds() const
{
    const int64_t start = cycleStart_.load(std::memory_order_acquire);
    // Any running cycle reports at least 1, even when read in the nanosecond it started, because 0
    // means between cycles to callers.
    if (start == 0)
        return 0;
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    return std::max<int64_t>(now - start, 1);
}

void LiveProcessing::process(uint32_t frames) noexcept
{
    // The flag is thread-local, so setting it each call covers whichever thread the device calls
    // from.
    CrashReport::markAudioThread();
    cycleStart_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count(),
                      std::memory_order_release);
    meter_.begin();
    uint64_t counted = 0;
    {
        AllocationCounter::Scope counting;
        const uint64_t before = AllocationCounter::count();
        frames_ = frames;
        const auto block = static_cast<uint32_t>(engine_.maxBlockSize());
        // A 1000-frame cycle with a 256-frame engine block runs as 256, 256, 256 and 232 frames at
        // offsets 0, 256, 512 and 768.
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = std::min(block, frames - done);
            runBlock(done, static_cast<int32_t>(n));
            done += n;
        }
        counted = AllocationCounter::count() - before;
    }
    allocations_.fetch_add(counted, std::memory_order_relaxed);
    meter_.end(frames);
    // Cleared only after the meter, so busyNanoseconds() covers the whole call and returns 0 once
    // the callback is done.
    cycleStart_.store(0, std::memory_order_release);
}

void LiveProcessing::runBlock(uint32_t cycleOffset, int32_t frames) noexcept
{
    const int64_t position = position_.load(std::memory_order_relaxed);

    // The patch's own timed messages due in this block.
    messages_.queueDue(engine_, position, frames);
    // MIDI from the server, at its frames within this block.
    for (size_t port = 0; port < midi_.size(); ++port) {
        const auto index = static_cast<int>(port);
        // Counts and events span the whole cycle (frames_); each block keeps only its own frames,
        // so an event at frame 300 goes to the block starting at 256 at offset 44.
        const uint32_t count = device_.midiEventCount(index, frames_);
        for (uint32_t i = 0; i < count; ++i) {
            DeviceMidiEvent e;
            if (!device_.midiEvent(index, frames_, i, e) || e.frame < cycleOffset ||
                e.frame >= cycleOffset + static_cast<uint32_t>(frames))
                continue;
            engine_.queueMessage(midi_[port], static_cast<int32_t>(e.frame - cycleOffset), true, e.bytes,
                                 static_cast<int32_t>(e.size), midiSources_[port]);
        }
    }
    feeds_.fill(frames);
    for (size_t i = 0; i < inputs_.size(); ++i) {
        const float* in = device_.audioInput(static_cast<int>(i), frames_) + cycleOffset;
        std::copy(in, in + frames, engine_.externalInput(inputs_[i].external).begin());
    }

    // 1 <= frames <= the engine's largest block: process() cuts the cycle so.
    engine_.run(frames);

    for (size_t i = 0; i < outputs_.size(); ++i)
        std::copy_n(outputSamples_[i], frames, device_.audioOutput(static_cast<int>(i), frames_) + cycleOffset);
    if (recording_)
        recording_->writeWhole(recordedBuffers_.data(), frames);
    passLog();
    toPanels_.flush();
    // Advanced with release after outputs, recording and log are handed on, so position() counts
    // finished blocks only.
    position_.store(position + frames, std::memory_order_release);
}

void LiveProcessing::passLog() noexcept
{
    if (!log_)
        return;
    for (const LogEntry& e : log_->entries()) {
        // Entries whose bytes do not fit a LoggedEvent are counted as lost rather than cut.
        if (e.size > kMaxCrossingValueBytes) {
            lostLog_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        scratch_.entry = e;
        if (e.size > 0)
            std::memcpy(scratch_.bytes, log_->bytes(e), static_cast<size_t>(e.size));
        if (!logQueue_->entries.try_enqueue(scratch_))
            lostLog_.fetch_add(1, std::memory_order_relaxed);
    }
    // Cleared whether or not each entry fitted, so a lost entry is never sent later.
    log_->clear();
}

bool LiveProcessing::popLogged(LoggedEvent& event) noexcept
{
    // False when the run has no log, as logQueue_ is then never made.
    return logQueue_ && logQueue_->entries.try_dequeue(event);
}

} // namespace pmhost
