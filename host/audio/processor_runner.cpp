/*
 * ProcessorRunner drives one processor through a ProcessorSlot. The constructor opens the
 * processor, allocates and attaches one buffer per audio pin, and can queue start events. The
 * queue calls append events at absolute sample times. runBlock takes the events due in the next
 * block, turns their times into block offsets and calls the slot, or skips the call while the
 * processor sleeps with nothing due. With checkOutputs, the slot marks outputs before process,
 * processed() looks past the block for overruns, and findUnwritten looks inside the block once the
 * call has returned.
 */
#include "audio/processor_runner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "audio/processor_opening.h"
#include "audio/unwritten_sample.h"
#include "core/allocation_counter.h"
#include "core/host_error.h"
#include "core/text.h"

namespace pmhost {

namespace {

// Byte size of a control type's zero value, used when a pin has no initial value. Text and any
// other type give 0, so their zero value is an empty byte string.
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

// The pin types that receive a value event (kind 100) among the start events.
bool isControl(int32_t dataType)
{
    return dataType == abi::pin_type::text || dataType == abi::pin_type::boolean ||
           dataType == abi::pin_type::float32 || dataType == abi::pin_type::int32;
}

// Samples past each audio buffer's end, kept marked when outputs are checked: an overrun lands
// there instead of in the heap.
constexpr int32_t kGuardSamples = 1024;

// Copies the value's bytes as they lie in memory, so int32 and float values travel as 4 bytes in
// the host's byte order.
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
    : pins_(std::move(pins))
{
    // The factory ignores the result of the setHost it makes, so a host without audio
    // services would leave a processor that cannot run.
    if (options.attachThroughFactory && !options.services.audio)
        throw HostError(library.file().string() + ": processor \"" + narrow(identifier) +
                        "\": the factory cannot hand over a host without IMpHostAudio");
    // Checked before the slot exists, because the slot's host answers this size for
    // "MaxBlockSize".
    if (options.maxBlockSize < 1)
        throw HostError("the largest block must hold at least one sample");
    ProcessorSlot::Setup setup;
    setup.services = options.services;
    setup.sampleRate = options.sampleRate;
    setup.maxBlockSize = options.maxBlockSize;
    setup.sleepCountdown = options.sleepCountdown;
    setup.attachThroughFactory = options.attachThroughFactory;
    setup.markOutputs = options.checkOutputs;
    setup.guardSamples = kGuardSamples;
    // Settled claims are checked only when outputs are also marked.
    setup.checkSettledClaims = options.checkOutputs && options.checkSettledClaims;
    checkOutputs_ = options.checkOutputs;
    // The slot passes the processor's values and streaming changes on to sent_, which is declared
    // before slot_ and so is constructed before it.
    slot_ = std::make_unique<ProcessorSlot>(library, identifier, setup, &sent_);

    watchedImports_ = AllocationCounter::watchModule(library.nativeHandle());
    // The processor is open by now, so this both allocates the buffers and attaches them. An audio
    // pin the processor rejects throws here.
    setMaxBlockSize(options.maxBlockSize);

    // Everything below is queued at sample 0, so queueing order alone sets the delivery order: the
    // start event first, then one event per input pin in pin order.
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
                // An empty initial value becomes the type's zero value: 1 zero byte for boolean, 4
                // for int32 and float32, and none for text.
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
    slot_->releaseProcessor();
}

// Bounds check shared by the pin accessors; an index outside [0, pin count) throws.
const RunnerPin& ProcessorRunner::pinAt(int32_t pin) const
{
    if (pin < 0 || pin >= static_cast<int32_t>(pins_.size()))
        throw HostError("no pin " + std::to_string(pin) + " (the processor has " +
                        std::to_string(pins_.size()) + ")");
    return pins_[pin];
}

// The span covers maxBlockSize samples; the slot's guard samples past it are not included.
std::span<float> ProcessorRunner::buffer(int32_t pin)
{
    if (pinAt(pin).dataType != abi::pin_type::audio)
        throw HostError("pin " + std::to_string(pin) + " is not an audio pin");
    return slot_->buffer(pin);
}

void ProcessorRunner::setMaxBlockSize(int32_t samples)
{
    if (samples < 1)
        throw HostError("the largest block must hold at least one sample");
    maxBlockSize_ = samples;
    // Only audio pins get a role, and therefore a buffer; control pins stay Other and get none.
    std::vector<ProcessorSlot::PinRole> roles(pins_.size(), ProcessorSlot::PinRole::Other);
    for (size_t pin = 0; pin < pins_.size(); ++pin)
        if (pins_[pin].dataType == abi::pin_type::audio)
            roles[pin] = pins_[pin].direction == abi::pin_direction::out ? ProcessorSlot::PinRole::AudioOut
                                                                          : ProcessorSlot::PinRole::AudioIn;
    // Reallocation replaces every buffer and clears the slot's attachments, so the buffers must be
    // attached again. It also updates the host's "MaxBlockSize" answer.
    slot_->allocateBuffers(roles, samples);
    if (slot_->plugin())
        attachBuffers();
}

void ProcessorRunner::attachBuffers()
{
    for (int32_t pin = 0; pin < static_cast<int32_t>(pins_.size()); ++pin) {
        if (pins_[pin].dataType != abi::pin_type::audio)
            continue;
        const int32_t code = slot_->attach(pin, slot_->buffer(pin).data());
        if (code != abi::kOk)
            throw HostError("audio pin " + std::to_string(pin) +
                            " is not a pin of the processor (attachBuffer result " +
                            std::to_string(code) + ")");
    }
}

// queueOrder_ only grows, so among events of one time the sort in runBlock keeps their queueing
// order.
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
    // A boolean travels as a single byte, 1 or 0.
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
    // The text is sent as UTF-16 code units with no terminator. Empty text gives zero bytes, and
    // the memcpy is skipped.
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

// Zeroes the first `frames` samples of each audio output that is not settled. Settled outputs keep
// the values the slot maintains for them.
void ProcessorRunner::clearOutputs(int32_t frames)
{
    for (size_t pin = 0; pin < pins_.size(); ++pin) {
        if (pins_[pin].dataType == abi::pin_type::audio && pins_[pin].direction == abi::pin_direction::out &&
            !slot_->isSettled(static_cast<int32_t>(pin)))
            std::fill_n(slot_->buffer(static_cast<int32_t>(pin)).begin(), frames, 0.0f);
    }
}

bool ProcessorRunner::isAudioOutput(size_t pin) const
{
    return pins_[pin].dataType == abi::pin_type::audio && pins_[pin].direction == abi::pin_direction::out;
}

// Per audio input, walks the block's streaming events in order; while the input is settled,
// samples are overwritten with the held value. Example, 32-sample block: stop at 10 with b[10] =
// 0.5 and start at 20, so samples 10 to 19 become 0.5 and 20 to 31 keep what the caller wrote. The
// settled flag carries over to the next block, which is then held from sample 0.
void ProcessorRunner::holdSettledInputs(int32_t frames, const std::vector<RawEvent>& events)
{
    inputSettled_.resize(pins_.size(), 0);
    inputHeld_.resize(pins_.size(), 0.0f);
    for (size_t pin = 0; pin < pins_.size(); ++pin) {
        if (pins_[pin].dataType != abi::pin_type::audio || pins_[pin].direction != abi::pin_direction::in)
            continue;
        float* b = slot_->buffer(static_cast<int32_t>(pin)).data();
        int32_t from = 0;
        auto hold = [&](int32_t to) {
            if (inputSettled_[pin])
                std::fill(b + from, b + std::max(from, to), inputHeld_[pin]);
        };
        for (const RawEvent& e : events) {
            if (e.pin != static_cast<int32_t>(pin) || e.time >= frames ||
                (e.kind != abi::kEventStreamingStart && e.kind != abi::kEventStreamingStop))
                continue;
            // Clamping to `from` means an event with an earlier time (or a negative one) takes
            // effect at the current point instead of going back.
            const int32_t at = std::clamp(e.time, from, frames);
            hold(at);
            from = at;
            const bool stops = e.kind == abi::kEventStreamingStop;
            // The held value is taken only when streaming first stops; a repeated stop keeps the
            // earlier value.
            if (stops && !inputSettled_[pin])
                inputHeld_[pin] = b[at];
            inputSettled_[pin] = stops ? 1 : 0;
        }
        hold(frames);
    }
}

// Before the settled outputs are filled: everything past the block must still be marked.
void ProcessorRunner::processed(int32_t frames)
{
    // Inside the processor's call: what the check keeps is the host's allocation.
    AllocationCounter::Pause hostWork;
    if (checkOutputs_)
        findOverruns(frames);
}

// Scans from `frames` to the end of the guarded buffer, so unused capacity counts as past the
// block too. For example, with frames 64, maxBlockSize 4096 and 1024 guard samples, indices 64 to
// 5119 are checked. Any sample that lost its mark is reported, as the first and last such index.
void ProcessorRunner::findOverruns(int32_t frames)
{
    for (size_t pin = 0; pin < pins_.size(); ++pin) {
        if (!isAudioOutput(pin))
            continue;
        const std::span<const float> b = std::as_const(*slot_).guarded(static_cast<int32_t>(pin));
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
    // Runs after the slot has filled the settled outputs, so samples the slot filled for a settled
    // output still hold values and are not reported.
    for (size_t pin = 0; pin < pins_.size(); ++pin) {
        if (!isAudioOutput(pin))
            continue;
        const std::span<const float> b = std::as_const(*slot_).buffer(static_cast<int32_t>(pin));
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
    // Due events are those before the block's end. A zero-sample block also takes those at its own
    // position. Example: at position 128 with 64 frames, end is 192; an event at 191 is due, and
    // one at 192 waits. At position 0 with 0 frames, an event at 0 is due.
    const auto later = [&](const Queued& q) { return frames == 0 ? q.time > end : q.time >= end; };
    // The partition keeps waiting events in front and moves the due ones to the back. They are
    // moved out and then erased.
    auto due = std::stable_partition(queue_.begin(), queue_.end(), later);
    std::vector<Queued> taken(std::make_move_iterator(due), std::make_move_iterator(queue_.end()));
    queue_.erase(due, queue_.end());
    // The partition does not order by time, so due events are sorted by time, then by queueing
    // order.
    std::sort(taken.begin(), taken.end(), [](const Queued& a, const Queued& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });

    // Cleared even when the call is skipped, so the outputs that are not settled read 0 in a
    // skipped block.
    clearOutputs(frames);
    // Asleep with nothing due: no call. Position and block count still advance, so the times still
    // queued stay absolute.
    if (slot_->sleeping() && taken.empty()) {
        slot_->sleepThrough();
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
    // callProcess needs a mutable list, and the records point into these bytes. Working on a copy
    // leaves the caller's events untouched and keeps the bytes alive for the call.
    std::vector<RawEvent> copy = events;
    callProcess(frames, copy);
}

void ProcessorRunner::callProcess(int32_t frames, std::vector<RawEvent>& events)
{
    if (!slot_->plugin())
        throw HostError("the processor has been released");

    // Lay out the records: data of up to 8 bytes inline, longer data pointed to (the bytes stay
    // in `events`, alive until process returns).
    std::vector<abi::BlockEvent>& records = slot_->records();
    // The records live in the slot and are refilled for each block. Nothing is added after
    // linking, so the `next` pointers set below stay valid.
    records.assign(events.size(), abi::BlockEvent{});
    for (size_t i = 0; i < events.size(); ++i) {
        const RawEvent& e = events[i];
        layOutEvent(records[i], e.time, e.kind, e.pin, e.bytes.data(), static_cast<int32_t>(e.bytes.size()));
        // Links the records into a chain in vector order; the last record's `next` stays null.
        records[i].next = i + 1 < events.size() ? &records[i + 1] : nullptr;
    }

    // Inputs are held only when claims are checked, which requires checkOutputs.
    if (slot_->settled().checkingClaims())
        holdSettledInputs(frames, events);
    // Tags what the processor sends during this call with the block's index.
    sent_.setBlock(block_);
    const uint64_t before = AllocationCounter::count();
    {
        AllocationCounter::Scope counting;
        // Passing this as the inspector makes the slot call processed() right after process
        // returns, before it checks claims and fills the settled outputs.
        slot_->call(frames, records.empty() ? nullptr : records.data(), position_, this);
    }
    // The counter's change across the call is added to the running total.
    allocations_ += AllocationCounter::count() - before;
    if (checkOutputs_)
        findUnwritten(frames);
    // Advanced only after the call, so process and the claim check both see the block's own start
    // position.
    position_ += frames;
    ++block_;
}

} // namespace pmhost
