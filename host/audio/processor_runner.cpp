#include "audio/processor_runner.h"

#include "audio/processor_opening.h"

#include <algorithm>
#include <cstring>

#include "audio/unwritten_sample.h"
#include "core/allocation_counter.h"
#include "core/host_error.h"
#include "core/text.h"

namespace pmhost {

namespace {

int32_t rawSizeOf(int32_t dataType)
{
    switch (dataType) {
    case abi::pin_type::boolean:
        return 1;
    case abi::pin_type::int32:
    case abi::pin_type::float32:
        return 4;
    default:
        return 0;
    }
}

bool isControl(int32_t dataType)
{
    return dataType == abi::pin_type::text || dataType == abi::pin_type::boolean ||
           dataType == abi::pin_type::float32 || dataType == abi::pin_type::int32;
}

// Samples past each audio buffer's end, kept marked when outputs are checked: an overrun lands
// there instead of in the heap.
constexpr int32_t kGuardSamples = 1024;

template <typename T>
std::vector<uint8_t> bytesOf(const T& value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

} // namespace

ProcessorRunner::ProcessorRunner(const ModuleLibrary& library, const std::u16string& identifier,
                                 std::vector<RunnerPin> pins, RunnerOptions options)
    : host_(std::make_unique<AudioHost>(options.services)), pins_(std::move(pins))
{
    // The factory ignores the result of the setHost it makes, so a host without audio
    // services would leave a processor that cannot run.
    if (options.attachThroughFactory && !options.services.audio)
        throw HostError(library.file().string() + ": processor \"" + narrow(identifier) +
                        "\": the factory cannot hand over a host without IMpHostAudio");
    if (options.maxBlockSize < 1)
        throw HostError("the largest block must hold at least one sample");
    host_->setSampleRate(options.sampleRate);
    host_->setMaxBlockSize(options.maxBlockSize);
    host_->setSleepCountdown(options.sleepCountdown < 0 ? options.maxBlockSize : options.sleepCountdown);
    checkOutputs_ = options.checkOutputs;
    checkClaims_ = options.checkOutputs && options.checkSettledClaims;
    plugin_ = openProcessor(library, identifier, *host_, options.attachThroughFactory);

    watchedImports_ = AllocationCounter::watchModule(library.nativeHandle());
    setMaxBlockSize(options.maxBlockSize);
    if (checkClaims_)
        settled_.enableClaimCheck(true);

    if (options.sendStartEvents) {
        queueStart(0);
        for (int32_t pin = 0; pin < static_cast<int32_t>(pins_.size()); ++pin) {
            const RunnerPin& p = pins_[pin];
            if (p.direction != abi::pin_direction::in)
                continue;
            if (p.dataType == abi::pin_type::audio) {
                queueStreaming(0, pin, p.initialStreaming);
            } else if (isControl(p.dataType)) {
                std::vector<uint8_t> value = p.initialValue;
                if (value.empty())
                    value.assign(rawSizeOf(p.dataType), 0);
                queueValue(0, pin, std::move(value));
            }
        }
    }
}

ProcessorRunner::~ProcessorRunner()
{
    releaseProcessor();
}

void ProcessorRunner::releaseProcessor()
{
    plugin_.reset();
}

const RunnerPin& ProcessorRunner::pinAt(int32_t pin) const
{
    if (pin < 0 || pin >= static_cast<int32_t>(pins_.size()))
        throw HostError("no pin " + std::to_string(pin) + " (the processor has " +
                        std::to_string(pins_.size()) + ")");
    return pins_[pin];
}

std::span<float> ProcessorRunner::buffer(int32_t pin)
{
    if (pinAt(pin).dataType != abi::pin_type::audio)
        throw HostError("pin " + std::to_string(pin) + " is not an audio pin");
    return std::span<float>(buffers_[pin]).first(static_cast<size_t>(maxBlockSize_));
}

void ProcessorRunner::setMaxBlockSize(int32_t samples)
{
    if (samples < 1)
        throw HostError("the largest block must hold at least one sample");
    maxBlockSize_ = samples;
    host_->setMaxBlockSize(samples);
    buffers_.assign(pins_.size(), {});
    for (size_t pin = 0; pin < pins_.size(); ++pin) {
        if (pins_[pin].dataType == abi::pin_type::audio)
            buffers_[pin].assign(static_cast<size_t>(samples) + kGuardSamples, 0.0f);
        if (pins_[pin].dataType == abi::pin_type::audio && pins_[pin].direction == abi::pin_direction::out)
            settled_.add(static_cast<int32_t>(pin), buffers_[pin].data(), samples);
    }
    if (plugin_)
        attachBuffers();
}

void ProcessorRunner::attachBuffers()
{
    for (int32_t pin = 0; pin < static_cast<int32_t>(pins_.size()); ++pin) {
        if (pins_[pin].dataType != abi::pin_type::audio)
            continue;
        const int32_t code = plugin_->attachBuffer(pin, buffers_[pin].data());
        if (code != abi::kOk)
            throw HostError("audio pin " + std::to_string(pin) +
                            " is not a pin of the processor (attachBuffer result " +
                            std::to_string(code) + ")");
    }
}

void ProcessorRunner::queueEvent(int64_t time, int32_t kind, int32_t pin, std::vector<uint8_t> bytes)
{
    queue_.push_back({time, queueOrder_++, kind, pin, std::move(bytes)});
}

void ProcessorRunner::queueValue(int64_t time, int32_t pin, std::vector<uint8_t> rawValue)
{
    queueEvent(time, abi::kEventPinValue, pin, std::move(rawValue));
}

void ProcessorRunner::queueBool(int64_t time, int32_t pin, bool value)
{
    queueValue(time, pin, {static_cast<uint8_t>(value ? 1 : 0)});
}

void ProcessorRunner::queueInt(int64_t time, int32_t pin, int32_t value)
{
    queueValue(time, pin, bytesOf(value));
}

void ProcessorRunner::queueFloat(int64_t time, int32_t pin, float value)
{
    queueValue(time, pin, bytesOf(value));
}

void ProcessorRunner::queueText(int64_t time, int32_t pin, const std::u16string& text)
{
    std::vector<uint8_t> bytes(text.size() * sizeof(char16_t));
    if (!text.empty())
        std::memcpy(bytes.data(), text.data(), bytes.size());
    queueValue(time, pin, std::move(bytes));
}

void ProcessorRunner::queueStreaming(int64_t time, int32_t pin, bool streaming)
{
    queueEvent(time, streaming ? abi::kEventStreamingStart : abi::kEventStreamingStop, pin, {});
}

void ProcessorRunner::queueMidi(int64_t time, int32_t pin, std::vector<uint8_t> bytes)
{
    queueEvent(time, abi::kEventPinMessage, pin, std::move(bytes));
}

void ProcessorRunner::queueStart(int64_t time)
{
    queueEvent(time, abi::kEventStart, 0, {});
}

void ProcessorRunner::clearOutputs(int32_t frames)
{
    for (size_t pin = 0; pin < pins_.size(); ++pin) {
        if (pins_[pin].dataType == abi::pin_type::audio && pins_[pin].direction == abi::pin_direction::out &&
            !settled_.isSettled(static_cast<int32_t>(pin)))
            std::fill_n(buffers_[pin].begin(), frames, 0.0f);
    }
}

bool ProcessorRunner::isAudioOutput(size_t pin) const
{
    return pins_[pin].dataType == abi::pin_type::audio && pins_[pin].direction == abi::pin_direction::out;
}

void ProcessorRunner::markOutputs()
{
    for (size_t pin = 0; pin < pins_.size(); ++pin)
        if (isAudioOutput(pin))
            std::fill(buffers_[pin].begin(), buffers_[pin].end(), unwrittenSample());
}

void ProcessorRunner::holdSettledInputs(int32_t frames, const std::vector<RawEvent>& events)
{
    inputSettled_.resize(pins_.size(), 0);
    inputHeld_.resize(pins_.size(), 0.0f);
    for (size_t pin = 0; pin < pins_.size(); ++pin) {
        if (pins_[pin].dataType != abi::pin_type::audio || pins_[pin].direction != abi::pin_direction::in)
            continue;
        float* b = buffers_[pin].data();
        int32_t from = 0;
        auto hold = [&](int32_t to) {
            if (inputSettled_[pin])
                std::fill(b + from, b + std::max(from, to), inputHeld_[pin]);
        };
        for (const RawEvent& e : events) {
            if (e.pin != static_cast<int32_t>(pin) || e.time >= frames ||
                (e.kind != abi::kEventStreamingStart && e.kind != abi::kEventStreamingStop))
                continue;
            const int32_t at = std::clamp(e.time, from, frames);
            hold(at);
            from = at;
            const bool stops = e.kind == abi::kEventStreamingStop;
            if (stops && !inputSettled_[pin])
                inputHeld_[pin] = b[at];
            inputSettled_[pin] = stops ? 1 : 0;
        }
        hold(frames);
    }
}

// Before the settled outputs are filled: everything past the block must still be marked.
void ProcessorRunner::findOverruns(int32_t frames)
{
    for (size_t pin = 0; pin < pins_.size(); ++pin) {
        if (!isAudioOutput(pin))
            continue;
        const std::vector<float>& b = buffers_[pin];
        int32_t first = -1, last = -1;
        for (size_t i = static_cast<size_t>(frames); i < b.size(); ++i)
            if (!isUnwritten(b[i])) {
                if (first < 0)
                    first = static_cast<int32_t>(i);
                last = static_cast<int32_t>(i);
            }
        if (first >= 0)
            outputFaults_.push_back({OutputFault::Kind::Overrun, static_cast<int32_t>(pin), block_, frames, first, last});
    }
}

// After the settled outputs are filled: a sample of the block still marked was not written.
void ProcessorRunner::findUnwritten(int32_t frames)
{
    for (size_t pin = 0; pin < pins_.size(); ++pin) {
        if (!isAudioOutput(pin))
            continue;
        const std::vector<float>& b = buffers_[pin];
        int32_t first = -1, last = -1;
        for (int32_t i = 0; i < frames; ++i)
            if (isUnwritten(b[static_cast<size_t>(i)])) {
                if (first < 0)
                    first = i;
                last = i;
            }
        if (first >= 0)
            outputFaults_.push_back({OutputFault::Kind::Unwritten, static_cast<int32_t>(pin), block_, frames, first, last});
    }
}

bool ProcessorRunner::runBlock(int32_t frames)
{
    if (frames < 0 || frames > maxBlockSize_)
        throw HostError("block of " + std::to_string(frames) + " samples: blocks hold 0 to " +
                        std::to_string(maxBlockSize_));

    // The queued events of this block, by time, then in queueing order.
    // A block of no samples delivers the events due at its position (start events, say).
    const int64_t end = position_ + frames;
    const auto later = [&](const Queued& q) { return frames == 0 ? q.time > end : q.time >= end; };
    auto due = std::stable_partition(queue_.begin(), queue_.end(), later);
    std::vector<Queued> taken(std::make_move_iterator(due), std::make_move_iterator(queue_.end()));
    queue_.erase(due, queue_.end());
    std::sort(taken.begin(), taken.end(), [](const Queued& a, const Queued& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });

    clearOutputs(frames);
    if (sleeping_ && taken.empty()) {
        settled_.whileAsleep();
        position_ += frames;
        ++block_;
        return false;
    }

    std::vector<RawEvent> events;
    events.reserve(taken.size());
    for (Queued& q : taken) {
        // An event queued for a time already past is delivered at the start of this block.
        const int32_t time = static_cast<int32_t>(std::max<int64_t>(q.time - position_, 0));
        events.push_back({time, q.kind, q.pin, std::move(q.bytes)});
    }
    callProcess(frames, events);
    return true;
}

void ProcessorRunner::runRawBlock(int32_t frames, const std::vector<RawEvent>& events)
{
    if (frames < 0 || frames > maxBlockSize_)
        throw HostError("block of " + std::to_string(frames) + " samples: blocks hold 0 to " +
                        std::to_string(maxBlockSize_));
    clearOutputs(frames);
    std::vector<RawEvent> copy = events;
    callProcess(frames, copy);
}

void ProcessorRunner::callProcess(int32_t frames, std::vector<RawEvent>& events)
{
    if (!plugin_)
        throw HostError("the processor has been released");

    // Lay out the records: data of up to 8 bytes inline, longer data pointed to (the bytes stay
    // in `events`, alive until process returns).
    records_.assign(events.size(), abi::BlockEvent{});
    for (size_t i = 0; i < events.size(); ++i) {
        const RawEvent& e = events[i];
        layOutEvent(records_[i], e.time, e.kind, e.pin, e.bytes.data(), static_cast<int32_t>(e.bytes.size()));
        records_[i].next = i + 1 < events.size() ? &records_[i + 1] : nullptr;
    }

    if (checkClaims_)
        holdSettledInputs(frames, events);
    if (checkOutputs_)
        markOutputs();
    host_->setBlock(block_);
    const size_t sleepsBefore = host_->sleepRequests().size();
    const uint64_t before = AllocationCounter::count();
    {
        AllocationCounter::Scope counting;
        plugin_->process(frames, records_.empty() ? nullptr : records_.data());
    }
    allocations_ += AllocationCounter::count() - before;
    ++processCalls_;
    sleeping_ = host_->sleepRequests().size() > sleepsBefore;
    // The outputs' streaming declarations of this block (the records' tail, whatever a caller
    // cleared before), offsets kept inside the block.
    const auto& streaming = host_->streamingChanges();
    size_t first = streaming.size();
    while (first > 0 && streaming[first - 1].sequence >= nextStreamingSequence_)
        --first;
    for (size_t i = first; i < streaming.size(); ++i) {
        const StreamingRecord& s = streaming[i];
        settled_.declared(s.pin, std::clamp(s.offset, 0, std::max(frames - 1, 0)), s.streaming);
        nextStreamingSequence_ = s.sequence + 1;
    }
    if (checkOutputs_) {
        findOverruns(frames);
        if (checkClaims_)
            settled_.checkClaims(position_, frames);
    }
    settled_.afterProcess(frames, sleeping_);
    if (checkOutputs_)
        findUnwritten(frames);
    position_ += frames;
    ++block_;
}

} // namespace pmhost
