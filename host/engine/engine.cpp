#include "engine/engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "audio/processor_opening.h"
#include "audio/processor_slot.h"
#include "core/allocation_counter.h"
#include "core/host_error.h"
#include "core/text.h"

namespace pmhost {

namespace {

// One event waiting for a block; its bytes live in the list's store.
struct Pending {
    int32_t time;
    int32_t kind;
    int32_t pin;
    int32_t size;
    uint32_t offset;
    uint32_t sequence;
};

// Events for one processor's block, pre-sized so that adding allocates nothing. A fixed list
// refuses what would make it grow.
struct EventList {
    std::vector<Pending> events;
    std::vector<uint8_t> bytes;
    bool fixed = false;

    void reserve(size_t count, size_t byteCount)
    {
        events.reserve(count);
        bytes.reserve(byteCount);
    }
    // False when the list is fixed and full.
    bool add(int32_t time, int32_t kind, int32_t pin, const void* data, int32_t size, uint32_t sequence)
    {
        const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
        if (fixed && (events.size() == events.capacity() || n > bytes.capacity() - bytes.size()))
            return false;
        const auto offset = static_cast<uint32_t>(bytes.size());
        if (n > 0) {
            const auto* b = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), b, b + n);
        }
        events.push_back({time, kind, pin, static_cast<int32_t>(n), offset, sequence});
        return true;
    }
    void clear()
    {
        events.clear();
        bytes.clear();
    }
};

// What each processor's host object answers.
ProcessorSlot::Setup setupOf(const EngineOptions& options)
{
    ProcessorSlot::Setup setup;
    setup.sampleRate = options.sampleRate;
    setup.maxBlockSize = options.maxBlockSize;
    setup.sleepCountdown = options.sleepCountdown;
    setup.checkSettledClaims = options.checkSettledClaims;
    return setup;
}

} // namespace

// Where one output pin's values go.
struct Engine::Target {
    PinRef to;
    bool panel = false;
    bool sameBlock = false;  // the receiving processor runs later in this block
    // Messages carried in the block that starts at `block`, and those past the cap since the start.
    int64_t block = -1;
    int32_t carried = 0;
    int64_t dropped = 0;
    int64_t refused = 0;  // by the receiving processor's list, full for the block (fixed capacity)
};

struct Engine::Processor {
    int32_t instance = 0;
    int32_t order = 0;  // position in the running order
    const PatchInstance* description = nullptr;
    std::unique_ptr<Sink> sink;
    // The processor, its host object, its buffers (one per audio pin), settled outputs, event
    // records and sleep state; the sink above outlives it.
    std::unique_ptr<ProcessorSlot> slot;
    std::vector<std::vector<Target>> targets;       // per output pin
    // Audio inputs: the outputs feeding each (instance, pin) and the externals.
    struct AudioSource {
        Processor* processor;
        int32_t pin;
    };
    std::vector<std::vector<AudioSource>> audioSources;  // per pin
    std::vector<std::vector<int32_t>> externalSources;
    std::vector<int32_t> streamingSources;           // per audio input: sources now streaming
    std::vector<uint8_t> outputStreaming;            // per audio output: as last announced
    std::vector<int32_t> audioInputs;                // pin indexes summed each block
    std::vector<int32_t> sharedInputs;               // pin indexes reading their one source's buffer
    std::vector<int32_t> audioOutputs;
    // Per pin: the last value the processor received (size -1: none yet, or too long to keep).
    struct HeldValue {
        int32_t size = -1;
        std::array<uint8_t, kMaxCrossingValueBytes> bytes{};
    };
    std::vector<HeldValue> held;
    EventList now;
    EventList next;
    int32_t lastFrames = 0;
};

// Receives what one processor sends during its process call (past its slot) and hands it to
// the engine.
class Engine::Sink final : public AudioHostSink {
public:
    Sink(Engine& engine, Processor& processor) : engine_(engine), processor_(processor) {}
    void pinValue(int32_t blockOffset, int32_t pinIndex, int32_t size, const void* data) override
    {
        engine_.routeValue(processor_, blockOffset, pinIndex, size, data);
    }
    void pinStreaming(int32_t blockOffset, int32_t pinIndex, bool streaming) override
    {
        engine_.routeStreaming(processor_, blockOffset, pinIndex, streaming);
    }
    void sleepRequested() override {}

private:
    Engine& engine_;
    Processor& processor_;
};

Engine::Engine(const Patch& patch, EngineOptions options, ValueQueue& fromPanels, ValueQueue& toPanels,
               EventLog* log)
    : patch_(patch), options_(options), fromPanels_(fromPanels), toPanels_(toPanels), log_(log)
{
    if (options_.maxBlockSize < 1 || options_.maxBlockSize > 65536)
        throw HostError("the largest block must hold 1 to 65536 samples, not " + std::to_string(options_.maxBlockSize));
    if (!(options_.sampleRate > 0) || !std::isfinite(options_.sampleRate))
        throw HostError("the sample rate must be a positive number of Hz");
    if (options_.sleepCountdown == 0 || options_.sleepCountdown < -1)
        throw HostError("the sleep countdown must be at least 1 sample (or -1: the largest block)");
    buildOrder();
    slotOfInstance_.assign(patch_.instances.size(), -1);
    for (int32_t instance : order_) {
        auto p = std::make_unique<Processor>();
        p->instance = instance;
        p->order = static_cast<int32_t>(processors_.size());
        p->description = &patch_.instances[static_cast<size_t>(instance)];
        slotOfInstance_[static_cast<size_t>(instance)] = p->order;
        processors_.push_back(std::move(p));
    }

    for (auto& owned : processors_) {
        Processor& p = *owned;
        const PatchInstance& inst = *p.description;
        const PatchModule& module = patch_.modules[static_cast<size_t>(inst.module)];
        p.sink = std::make_unique<Sink>(*this, p);
        try {
            p.slot = std::make_unique<ProcessorSlot>(*module.loaded->library, widen(inst.plugin->identifier),
                                                     setupOf(options_), p.sink.get());
        } catch (const std::exception& e) {
            throw HostError(patch_.file.string() + ": instance \"" + inst.name + "\": " + e.what());
        }
        AllocationCounter::watchModule(module.loaded->library->nativeHandle());

        const size_t pins = inst.plugin->pins.size();
        std::vector<ProcessorSlot::PinRole> roles(pins, ProcessorSlot::PinRole::Other);
        for (const PinDescription& pin : inst.plugin->pins)
            if (pin.type == PinType::Audio)
                roles[static_cast<size_t>(pin.index)] = pin.direction == PinDirection::Out
                                                            ? ProcessorSlot::PinRole::AudioOut
                                                            : ProcessorSlot::PinRole::AudioIn;
        p.slot->allocateBuffers(roles, options_.maxBlockSize);
        p.targets.resize(pins);
        p.audioSources.resize(pins);
        p.externalSources.resize(pins);
        p.streamingSources.assign(pins, 0);
        p.outputStreaming.assign(pins, 0);
        p.held.resize(pins);
        for (const PinDescription& pin : inst.plugin->pins) {
            if (pin.type != PinType::Audio)
                continue;
            if (pin.direction == PinDirection::Out)
                p.audioOutputs.push_back(pin.index);
            const int32_t code = p.slot->attach(pin.index, p.slot->buffer(pin.index).data());
            if (code != abi::kOk)
                throw HostError(patch_.file.string() + ": instance \"" + inst.name + "\": audio pin \"" + pin.name +
                                "\" is not a pin of the processor (attachBuffer result " + std::to_string(code) + ")");
        }
        // Room for the block's events, and in the first block for the start, every input's
        // first value and streaming state besides.
        size_t firstBytes = 0;
        for (const PinDescription& pin : inst.plugin->pins)
            firstBytes += rawPinValue(pin.defaultValue).size() + 4;
        const size_t events = static_cast<size_t>(options_.eventsPerBlock) + pins + 1;
        const size_t bytes = static_cast<size_t>(options_.eventBytesPerBlock) + firstBytes;
        p.now.reserve(events, bytes);
        p.next.reserve(events, bytes);
        p.slot->records().reserve(events);
        p.now.fixed = p.next.fixed = options_.fixedCapacity;
    }
    buildRoutes();
    shareInputBuffers();

    // Event numbers up to a processor's pin count are kept for the first events of a processor
    // that replaces it (queueFirstEvents): they then sort before anything queued for it.
    for (const auto& p : processors_)
        sequence_ = std::max(sequence_, static_cast<uint32_t>(p->description->plugin->pins.size()) + 1);

    // What every processor hears first: the start, then its inputs' first values. Audio
    // inputs are told their streaming state once the external sources are known (first block).
    for (auto& owned : processors_) {
        Processor& p = *owned;
        p.now.add(0, abi::kEventStart, 0, nullptr, 0, sequence_++);
        for (const PinDescription& pin : p.description->plugin->pins) {
            if (pin.direction != PinDirection::In || pin.type == PinType::Audio || pin.type == PinType::Midi)
                continue;
            const std::vector<uint8_t> value = rawPinValue(pin.defaultValue);
            const uint8_t zero[4] = {0, 0, 0, 0};
            const bool empty = value.empty() && pin.type != PinType::Text;
            p.now.add(0, abi::kEventPinValue, pin.index, empty ? zero : value.data(),
                      empty ? (pin.type == PinType::Bool ? 1 : 4) : static_cast<int32_t>(value.size()), sequence_++);
        }
    }
}

Engine::~Engine()
{
    delete offered_.exchange(nullptr);
    delete replaced_.exchange(nullptr);
    // Processors go before their host objects and sinks.
    for (auto& p : processors_)
        p->slot->releaseProcessor();
}

void Engine::buildOrder()
{
    // Kahn's order over processor-to-processor connections, patch order among the ready ones.
    // When only processors waiting on a cycle remain, the first processor of the patch that
    // lies on a cycle goes next.
    const size_t n = patch_.instances.size();
    std::vector<std::vector<int32_t>> feeds(n);
    std::vector<int32_t> waitingFor(n, 0);
    std::vector<bool> done(n, false);
    for (const PatchConnection& c : patch_.connections) {
        const PatchInstance& from = patch_.instances[static_cast<size_t>(c.from.instance)];
        const PatchInstance& to = patch_.instances[static_cast<size_t>(c.to.instance)];
        if (from.isPanel() || to.isPanel() || c.from.instance == c.to.instance)
            continue;
        feeds[static_cast<size_t>(c.from.instance)].push_back(c.to.instance);
        ++waitingFor[static_cast<size_t>(c.to.instance)];
    }
    for (size_t i = 0; i < n; ++i)
        done[i] = patch_.instances[i].isPanel();
    // Whether `start` can reach itself through processors not yet placed.
    const auto onCycle = [&](size_t start) {
        std::vector<bool> seen(n, false);
        std::vector<size_t> stack{start};
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            for (int32_t to : feeds[at]) {
                const auto t = static_cast<size_t>(to);
                if (t == start)
                    return true;
                if (!done[t] && !seen[t]) {
                    seen[t] = true;
                    stack.push_back(t);
                }
            }
        }
        return false;
    };
    for (;;) {
        int32_t pick = -1;
        for (size_t i = 0; i < n && pick < 0; ++i)
            if (!done[i] && waitingFor[i] == 0)
                pick = static_cast<int32_t>(i);
        for (size_t i = 0; i < n && pick < 0; ++i)
            if (!done[i] && onCycle(i))
                pick = static_cast<int32_t>(i);
        if (pick < 0)
            break;
        done[static_cast<size_t>(pick)] = true;
        order_.push_back(pick);
        for (int32_t to : feeds[static_cast<size_t>(pick)])
            --waitingFor[static_cast<size_t>(to)];
    }
}

Engine::Processor* Engine::processorOf(int32_t instance) const
{
    const int32_t slot = slotOfInstance_[static_cast<size_t>(instance)];
    return slot < 0 ? nullptr : processors_[static_cast<size_t>(slot)].get();
}

void Engine::buildRoutes()
{
    for (const PatchConnection& c : patch_.connections) {
        Processor* from = processorOf(c.from.instance);
        if (!from)
            continue;  // from a panel: the panel side sends those through fromPanels
        Processor* to = processorOf(c.to.instance);
        Target t;
        t.to = c.to;
        t.panel = to == nullptr;
        t.sameBlock = to && to->order > from->order;
        from->targets[static_cast<size_t>(c.from.pin)].push_back(t);
        if (to && patch_.instances[static_cast<size_t>(c.to.instance)].pin(c.to.pin).type == PinType::Audio)
            to->audioSources[static_cast<size_t>(c.to.pin)].push_back({from, c.from.pin});
    }
}

void Engine::shareInputBuffers()
{
    // An audio input fed by one output of a processor that runs before it, an output that feeds
    // nothing else, reads that output's buffer itself, and one fed by a single external source
    // and nothing else reads that source's buffer: nothing is copied. Any other input (several
    // sources, a source later in the order, an output shared with other inputs) gets its own
    // buffer, summed into each block.
    for (auto& owned : processors_) {
        Processor& p = *owned;
        p.audioInputs.clear();
        p.sharedInputs.clear();
        for (const PinDescription& pin : p.description->plugin->pins) {
            if (pin.type != PinType::Audio || pin.direction != PinDirection::In)
                continue;
            const auto& sources = p.audioSources[static_cast<size_t>(pin.index)];
            const auto& externals = p.externalSources[static_cast<size_t>(pin.index)];
            const bool shareOutput = sources.size() == 1 && externals.empty() && sources[0].processor->order < p.order &&
                                     sources[0].processor->targets[static_cast<size_t>(sources[0].pin)].size() == 1;
            const bool shareExternal = sources.empty() && externals.size() == 1;
            const bool share = shareOutput || shareExternal;
            float* buffer = shareOutput     ? sources[0].processor->slot->buffer(sources[0].pin).data()
                            : shareExternal ? externals_[static_cast<size_t>(externals[0])].data()
                                            : p.slot->buffer(pin.index).data();
            const int32_t code = p.slot->attach(pin.index, buffer);
            if (code != abi::kOk)
                throw HostError(patch_.file.string() + ": instance \"" + p.description->name + "\": audio pin \"" +
                                pin.name + "\" is not a pin of the processor (attachBuffer result " +
                                std::to_string(code) + ")");
            (share ? p.sharedInputs : p.audioInputs).push_back(pin.index);
        }
    }
}

int32_t Engine::addExternalInput(PinRef to, bool streaming)
{
    Processor* p = processorOf(to.instance);
    if (!p || patch_.instances[static_cast<size_t>(to.instance)].pin(to.pin).type != PinType::Audio ||
        patch_.instances[static_cast<size_t>(to.instance)].pin(to.pin).direction != PinDirection::In)
        throw HostError(patch_.pinName(to) + " is not a processor's audio input");
    if (position_ > 0)
        throw HostError("external audio inputs are added before the first block");
    const auto index = static_cast<int32_t>(externals_.size());
    externals_.emplace_back(static_cast<size_t>(options_.maxBlockSize), 0.0f);
    p->externalSources[static_cast<size_t>(to.pin)].push_back(index);
    shareInputBuffers();
    if (streaming)
        ++p->streamingSources[static_cast<size_t>(to.pin)];
    return index;
}

std::span<float> Engine::externalInput(int32_t index)
{
    return externals_.at(static_cast<size_t>(index));
}

void Engine::queueMessage(PinRef to, int32_t offset, bool midi, const uint8_t* data, int32_t size, PinRef from)
{
    Processor* p = processorOf(to.instance);
    if (!p)
        return;
    if (!p->now.add(std::max(offset, 0), midi ? abi::kEventPinMessage : abi::kEventPinValue, to.pin, data, size,
                    sequence_++))
        ++lostEvents_;
    if (log_)
        log_->add(position_ + std::max(offset, 0), midi ? LogKind::Midi : LogKind::Value, from, to, data, size);
}

void Engine::takePanelValues()
{
    while (fromPanels_.pop(scratch_)) {
        if (log_)
            log_->add(position_, LogKind::Value, scratch_.from, scratch_.to, scratch_.bytes.data(), scratch_.size);
        Processor* p = scratch_.to.instance >= 0 ? processorOf(scratch_.to.instance) : nullptr;
        if (p && !p->now.add(0, abi::kEventPinValue, scratch_.to.pin, scratch_.bytes.data(), scratch_.size, sequence_++))
            ++lostEvents_;
    }
}

// The common block, a processor awake with nothing queued and every input shared, costs a
// few tests and the call; summing inputs, the settled outputs' work and laying out events are
// out of line.
inline void Engine::runProcessor(Processor& p, int32_t frames)
{
    if (!p.audioInputs.empty())
        sumAudioInputs(p, frames);

    // A processor renders every sample of its outputs while awake. One asleep is not called:
    // its outputs hold what the host filled in at its request (settled_outputs.h).
    const bool quiet = p.now.events.empty();
    p.lastFrames = frames;
    if (p.slot->sleeping() && quiet) {
        p.slot->sleepThrough();
        return;
    }

    const bool settledChanged = p.slot->call(frames, quiet ? nullptr : layOutEvents(p), position_);
    if (!quiet)
        p.now.clear();
    if (settledChanged)
        announceSettledValues(p);
}

void Engine::queueFor(Processor& q, bool sameBlock, int32_t offset, int32_t kind, int32_t pin, const uint8_t* data,
                      int32_t size)
{
    if (sameBlock) {
        lostEvents_ += q.now.add(offset, kind, pin, data, size, sequence_++) ? 0 : 1;
        return;
    }
    lostEvents_ += q.next.add(0, kind, pin, data, size, sequence_++) ? 0 : 1;
    sentBack_ = true;
}

void Engine::announceSettledValues(Processor& p)
{
    // An output settled again at another value: the inputs it feeds that hear only settled
    // sources are told again that they have settled, so a sleeping receiver wakes for it.
    for (const SettledOutputs::Output& o : p.slot->settled().outputs()) {
        if (!o.changed)
            continue;
        for (const Target& t : p.targets[static_cast<size_t>(o.pin)]) {
            if (t.panel)
                continue;
            Processor& q = *processorOf(t.to.instance);
            if (q.streamingSources[static_cast<size_t>(t.to.pin)] == 0)
                queueFor(q, t.sameBlock, o.changedAt, abi::kEventStreamingStop, t.to.pin, nullptr, 0);
        }
    }
}

void Engine::queueInputStreaming()
{
    // The first block: each audio input learns whether its external sources stream.
    for (auto& p : processors_)
        for (const PinDescription& pin : p->description->plugin->pins)
            if (pin.type == PinType::Audio && pin.direction == PinDirection::In)
                p->now.add(0,
                           p->streamingSources[static_cast<size_t>(pin.index)] > 0 ? abi::kEventStreamingStart
                                                                                  : abi::kEventStreamingStop,
                           pin.index, nullptr, 0, sequence_++);
}

void Engine::process(int32_t frames)
{
    if (frames < 1 || frames > options_.maxBlockSize)
        throw HostError("a block of " + std::to_string(frames) + " samples: blocks hold 1 to " +
                        std::to_string(options_.maxBlockSize));
    run(frames);
}

void Engine::run(int32_t frames) noexcept
{
    const uint64_t before = AllocationCounter::count();
    {
        AllocationCounter::Scope counting;
        frames_ = frames;
        if (offered_.load(std::memory_order_relaxed))
            adoptReplacement();
        if (position_ == 0)
            queueInputStreaming();
        takePanelValues();
        if (valuesTaken_)
            valuesTaken_(valuesTakenContext_);
        for (auto& p : processors_) {
            running_.store(p->instance, std::memory_order_relaxed);
            runProcessor(*p, frames);
        }
        running_.store(-1, std::memory_order_relaxed);
        // What was sent back against the order is due at the start of the next block.
        if (sentBack_) {
            sentBack_ = false;
            for (auto& p : processors_)
                if (!p->next.events.empty()) {
                    std::swap(p->now, p->next);
                    p->next.clear();
                }
        }
        position_ += frames;
    }
    allocations_ += AllocationCounter::count() - before;
}

void Engine::sumAudioInputs(Processor& p, int32_t frames)
{
    // Audio inputs: the sum of their sources. Outputs of processors that run later in the order
    // still hold the previous block.
    for (int32_t pin : p.audioInputs) {
        float* in = p.slot->buffer(pin).data();
        bool first = true;
        const auto take = [&](const float* from, int32_t count) {
            if (first) {
                std::copy_n(from, count, in);
                std::fill(in + count, in + frames, 0.0f);
                first = false;
                return;
            }
            for (int32_t i = 0; i < count; ++i)
                in[i] += from[i];
        };
        for (const Processor::AudioSource& source : p.audioSources[static_cast<size_t>(pin)]) {
            const Processor& s = *source.processor;
            take(s.slot->buffer(source.pin).data(), s.order < p.order ? frames : std::min(frames, s.lastFrames));
        }
        for (int32_t external : p.externalSources[static_cast<size_t>(pin)])
            take(externals_[static_cast<size_t>(external)].data(), frames);
        if (first)
            std::fill_n(in, frames, 0.0f);
    }
}

const abi::BlockEvent* Engine::layOutEvents(Processor& p)
{
    // The block's events by time; events of one time in the order they were queued.
    std::sort(p.now.events.begin(), p.now.events.end(), [](const Pending& a, const Pending& b) {
        return a.time != b.time ? a.time < b.time : a.sequence < b.sequence;
    });
    std::vector<abi::BlockEvent>& records = p.slot->records();
    records.resize(p.now.events.size());
    for (size_t i = 0; i < p.now.events.size(); ++i) {
        const Pending& e = p.now.events[i];
        layOutEvent(records[i], e.time, e.kind, e.pin, p.now.bytes.data() + e.offset, e.size);
        if (e.kind == abi::kEventPinValue) {
            Processor::HeldValue& held = p.held[static_cast<size_t>(e.pin)];
            held.size = e.size <= kMaxCrossingValueBytes ? e.size : -1;
            if (held.size > 0)
                std::memcpy(held.bytes.data(), p.now.bytes.data() + e.offset, static_cast<size_t>(e.size));
            if (watch_)
                watchValue(PinRef{}, PinRef{p.instance, e.pin}, p.now.bytes.data() + e.offset, e.size);
        }
        records[i].next = i + 1 < p.now.events.size() ? &records[i + 1] : nullptr;
    }
    return records.data();
}

void Engine::routeValue(Processor& p, int32_t offset, int32_t pin, int32_t size, const void* data)
{
    if (pin < 0 || pin >= static_cast<int32_t>(p.targets.size()))
        return;
    // Orbelle and others may stamp a message at any offset; keep it inside the block.
    const int32_t at = std::clamp(offset, 0, std::max(frames_ - 1, 0));
    const PinType type = p.description->pin(pin).type;
    const bool midi = type == PinType::Midi;
    const LogKind kind = midi ? LogKind::Midi : LogKind::Value;
    const PinRef from{p.instance, pin};
    const auto* bytes = static_cast<const uint8_t*>(data);
    auto& targets = p.targets[static_cast<size_t>(pin)];
    if (targets.empty() && log_)
        log_->add(position_ + at, kind, from, PinRef{}, bytes, size);
    if (watch_ && !midi)
        watchValue(from, PinRef{}, bytes, size);
    for (Target& t : targets) {
        // A cycle of connections may multiply what it carries block by block: a connection
        // carries at most kMessagesPerConnection a block, and counts the rest.
        if (t.block != position_) {
            t.block = position_;
            t.carried = 0;
        }
        if (t.carried == kMessagesPerConnection) {
            ++t.dropped;
            continue;
        }
        ++t.carried;
        if (log_)
            log_->add(position_ + at, kind, from, t.to, bytes, size);
        if (t.panel) {
            if (size > kMaxCrossingValueBytes || size < 0) {
                ++lostValues_;
                continue;
            }
            scratch_.from = from;
            scratch_.to = t.to;
            scratch_.time = position_ + at;
            scratch_.size = size;
            if (size > 0)
                std::memcpy(scratch_.bytes.data(), bytes, static_cast<size_t>(size));
            if (!toPanels_.push(scratch_))
                ++lostValues_;
            continue;
        }
        Processor& q = *processorOf(t.to.instance);
        const int32_t kindCode = midi ? abi::kEventPinMessage : abi::kEventPinValue;
        const bool added = t.sameBlock ? q.now.add(at, kindCode, t.to.pin, bytes, size, sequence_++)
                                       : q.next.add(0, kindCode, t.to.pin, bytes, size, sequence_++);
        sentBack_ = sentBack_ || !t.sameBlock;
        if (!added) {
            ++lostEvents_;
            ++t.refused;
        }
    }
}

std::vector<Engine::Dropped> Engine::droppedMessages() const
{
    std::vector<Dropped> dropped;
    for (const auto& p : processors_)
        for (size_t pin = 0; pin < p->targets.size(); ++pin)
            for (const Target& t : p->targets[pin])
                if (t.dropped + t.refused > 0)
                    dropped.push_back({PinRef{p->instance, static_cast<int32_t>(pin)}, t.to, t.dropped + t.refused});
    return dropped;
}

void Engine::routeStreaming(Processor& p, int32_t offset, int32_t pin, bool streaming)
{
    if (pin < 0 || pin >= static_cast<int32_t>(p.targets.size()) || p.description->pin(pin).type != PinType::Audio)
        return;
    // The slot has taken the declaration for the settled outputs already.
    const int32_t at = std::clamp(offset, 0, std::max(frames_ - 1, 0));
    const PinRef from{p.instance, pin};
    uint8_t& was = p.outputStreaming[static_cast<size_t>(pin)];
    const bool changed = (was != 0) != streaming;
    was = streaming ? 1 : 0;
    const auto& targets = p.targets[static_cast<size_t>(pin)];
    if (targets.empty() && log_)
        log_->add(position_ + at, LogKind::Streaming, from, PinRef{}, nullptr, 0, streaming);
    for (const Target& t : targets) {
        if (log_)
            log_->add(position_ + at, LogKind::Streaming, from, t.to, nullptr, 0, streaming);
        if (!changed)
            continue;
        Processor& q = *processorOf(t.to.instance);
        int32_t& count = q.streamingSources[static_cast<size_t>(t.to.pin)];
        const bool before = count > 0;
        count += streaming ? 1 : -1;
        const bool after = count > 0;
        if (before == after)
            continue;
        const int32_t kind = after ? abi::kEventStreamingStart : abi::kEventStreamingStop;
        if (t.sameBlock)
            lostEvents_ += q.now.add(at, kind, t.to.pin, nullptr, 0, sequence_++) ? 0 : 1;
        else
        {
            lostEvents_ += q.next.add(0, kind, t.to.pin, nullptr, 0, sequence_++) ? 0 : 1;
            sentBack_ = true;
        }
    }
}

std::span<const float> Engine::output(PinRef from) const
{
    const Processor* p = processorOf(from.instance);
    if (!p || from.pin < 0 || from.pin >= static_cast<int32_t>(p->slot->pinCount()) ||
        std::as_const(*p->slot).buffer(from.pin).empty())
        throw HostError(patch_.pinName(from) + " is not a processor's audio pin");
    return std::as_const(*p->slot).buffer(from.pin).first(static_cast<size_t>(p->lastFrames));
}

void Engine::watchValue(PinRef from, PinRef to, const uint8_t* data, int32_t size)
{
    if (size < 0 || size > kMaxCrossingValueBytes)
        return;
    watched_.from = from;
    watched_.to = to;
    watched_.time = position_;
    watched_.size = size;
    if (size > 0)
        std::memcpy(watched_.bytes.data(), data, static_cast<size_t>(size));
    watch_->push(watched_);
}

int64_t Engine::processCalls(int32_t instance) const
{
    const Processor* p = processorOf(instance);
    return p ? p->slot->calls() : 0;
}

std::vector<std::string> Engine::brokenSettledClaims() const
{
    std::vector<std::string> lines;
    for (const auto& p : processors_)
        for (const SettledOutputs::BrokenClaim& c : p->slot->settled().brokenClaims()) {
            char text[160];
            std::snprintf(text, sizeof text, ": declared settled at sample %lld, then wrote %.6g at %lld; the host holds %.6g while the processor sleeps",
                          static_cast<long long>(c.declaredAt), static_cast<double>(c.wrote),
                          static_cast<long long>(c.wroteAt), static_cast<double>(c.held));
            lines.push_back(patch_.pinName(PinRef{p->instance, c.pin}) + text);
        }
    return lines;
}

int64_t Engine::sleepRequests(int32_t instance) const
{
    const Processor* p = processorOf(instance);
    return p ? p->slot->sleepRequests() : 0;
}

// Replacing a module's processors while running.

struct Engine::ProcessorSet::Entry {
    int32_t order = 0;
    ProcessorSlot::Opened processor;
};

Engine::ProcessorSet::~ProcessorSet() = default;

std::unique_ptr<Engine::ProcessorSet> Engine::prepareReplacement(int32_t module, const ModuleLibrary& library)
{
    auto set = std::make_unique<ProcessorSet>();
    set->module_ = module;
    for (auto& owned : processors_) {
        Processor& p = *owned;
        const PatchInstance& inst = *p.description;
        if (inst.module != module)
            continue;
        auto e = std::make_unique<ProcessorSet::Entry>();
        e->order = p.order;
        try {
            e->processor = p.slot->open(library, widen(inst.plugin->identifier));
        } catch (const std::exception& ex) {
            throw HostError("instance \"" + inst.name + "\": " + ex.what());
        }
        AllocationCounter::watchModule(library.nativeHandle());
        // The running processor's buffers: the new one reads and writes where it did.
        for (const PinDescription& pin : inst.plugin->pins) {
            if (pin.type != PinType::Audio)
                continue;
            const int32_t code = e->processor.plugin->attachBuffer(pin.index, p.slot->attached(pin.index));
            if (code != abi::kOk)
                throw HostError("instance \"" + inst.name + "\": audio pin \"" + pin.name +
                                "\" is not a pin of the processor (attachBuffer result " + std::to_string(code) + ")");
        }
        set->entries_.push_back(std::move(e));
    }
    return set;
}

bool Engine::offerReplacement(std::unique_ptr<ProcessorSet>& set)
{
    if (!set || offered_.load(std::memory_order_acquire) || replaced_.load(std::memory_order_acquire))
        return false;
    offered_.store(set.release(), std::memory_order_release);
    return true;
}

std::unique_ptr<Engine::ProcessorSet> Engine::takeReplaced(int64_t* adoptedAt)
{
    std::unique_ptr<ProcessorSet> set(replaced_.exchange(nullptr, std::memory_order_acq_rel));
    if (set && adoptedAt)
        *adoptedAt = replacedAt_;
    return set;
}

void Engine::adoptReplacement()
{
    // Processing thread, at the start of a block: pointer swaps and events in lists sized
    // beforehand; nothing is allocated, locked or waited for.
    ProcessorSet* set = offered_.exchange(nullptr, std::memory_order_acquire);
    if (!set)
        return;
    if (log_)
        log_->add(position_, LogKind::Reload, PinRef{kFromReload, set->module_}, PinRef{}, nullptr, 0);
    for (auto& e : set->entries_) {
        Processor& p = *processors_[static_cast<size_t>(e->order)];
        p.slot->adopt(e->processor);
        queueFirstEvents(p);
    }
    replacedAt_ = position_;
    replaced_.store(set, std::memory_order_release);
}

void Engine::queueFirstEvents(Processor& p)
{
    // Numbered below every event queued since the engine was built (it kept these numbers), so
    // they come first in the block, before anything already waiting for the old processor.
    uint32_t sequence = 0;
    const auto fits = [&](int32_t size) {
        return p.now.events.size() < p.now.events.capacity() &&
               p.now.bytes.size() + static_cast<size_t>(std::max(size, 0)) <= p.now.bytes.capacity();
    };
    if (fits(0))
        p.now.add(0, abi::kEventStart, 0, nullptr, 0, sequence++);
    for (const PinDescription& pin : p.description->plugin->pins) {
        if (pin.direction != PinDirection::In || pin.type == PinType::Midi)
            continue;
        if (pin.type == PinType::Audio) {
            const bool streaming = p.streamingSources[static_cast<size_t>(pin.index)] > 0;
            if (fits(0))
                p.now.add(0, streaming ? abi::kEventStreamingStart : abi::kEventStreamingStop, pin.index, nullptr, 0,
                          sequence++);
            continue;
        }
        const Processor::HeldValue& held = p.held[static_cast<size_t>(pin.index)];
        if (held.size < 0) {
            // Nothing received yet (the first block: the description's default is on its way
            // in this block's list), or a value too long to keep.
            if (position_ > 0)
                ++lostValues_;
            continue;
        }
        if (!fits(held.size)) {
            ++lostValues_;
            continue;
        }
        p.now.add(0, abi::kEventPinValue, pin.index, held.bytes.data(), held.size, sequence++);
        if (log_)
            log_->add(position_, LogKind::Value, PinRef{kFromReload, -1}, PinRef{p.instance, pin.index},
                      held.bytes.data(), held.size);
    }
}

} // namespace pmhost
