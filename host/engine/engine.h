#pragma once
// The processing side of a patch: every processor instance of it, created and opened, run one
// block at a time in an order that respects their connections, with what they send routed on
// to the pins the patch connects.
//
// Order. Processors run in the order of the patch, except that a processor runs after every
// processor that feeds it (audio, MIDI or values). Where connections form a cycle, the
// processor of the cycle written first in the patch runs first.
//
// Routing, per block:
// - A value or MIDI message a processor sends reaches each connected processor input in the
//   same block, at the same offset, when the receiver runs later in the order; otherwise (a
//   connection back against the order, as in a cycle) at offset 0 of the next block.
// - Audio: an input takes the sum of the outputs connected to it, and of any external audio
//   given to it. An output of a processor that runs later in the order (a cycle again) arrives
//   one block late: the input reads what that output held at the end of the previous block.
// - Streaming: an audio input streams while any of its sources streams; a change reaches the
//   input as event 101 or 102, with the same timing as a value.
// - At the start the engine queues event 104, every control input's description default
//   (kind 100) and every audio input's streaming state (101 or 102) for each processor, as
//   the runner does.
// - Sleep: a processor that asked to sleep is not called until an event reaches it (a value, a
//   MIDI message, a streaming change of an input, or a new settled value of a source). An
//   output it declared settled holds its settled value meanwhile, from the sample it was
//   declared on, in the block of the request too (settled_outputs.h); an output still streaming
//   reads silence. The sleep countdown the host reports is the largest block
//   (EngineOptions::sleepCountdown).
// - A source that declares an output settled again with another value (without streaming in
//   between) reaches each input it feeds whose sources are all settled as another event 102,
//   so a sleeping receiver wakes and takes the new value.
// - Values from panels (the fromPanels queue) reach their processor pin as kind 100 at offset 0
//   of the next block processed; values for panels go into the toPanels queue (value_queue.h).
//
// Threads: construct, configure and destroy on one thread; process, run and queueMessage then
// run on the processing thread, one call at a time. process allocates nothing and takes no lock
// as long as the events of a block stay within the capacities given in EngineOptions; with
// `fixedCapacity` (the real-time path) events past them are refused and counted (lostEvents())
// instead, so nothing there ever allocates. The allocation counter watches the whole call
// (processors included) and allocations() reports what it saw.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/event_log.h"
#include "engine/value_queue.h"
#include "patch/patch.h"

namespace pmhost {

namespace abi {
struct BlockEvent;
}
class ModuleLibrary;

struct EngineOptions {
    // The sample rate in Hz; every processor is told it, and the largest block, through the
    // names "SampleRate" and "MaxBlockSize".
    double sampleRate = 48000.0;
    // The largest block process will be given.
    int32_t maxBlockSize = 64;
    // Room per processor for the events of one block, and for their bytes.
    int32_t eventsPerBlock = 1024;
    int32_t eventBytesPerBlock = 16384;
    // What getSleepCountdown answers: the samples a processor renders after it declares an
    // output settled before it may ask to sleep. -1: the largest block. At least 1, so the
    // sample an output is declared settled on is one the processor renders.
    int32_t sleepCountdown = -1;
    // Past those capacities: false, the lists grow (offline, where time does not matter);
    // true, they refuse the event and count it (the real-time path).
    bool fixedCapacity = false;
    // Holds each processor to its settled declarations: what it renders after declaring an
    // audio output settled is compared with the value held (SettledOutputs::checkClaims); see
    // brokenSettledClaims.
    bool checkSettledClaims = false;
};

class Engine {
public:
    // Creates and opens every processor of `patch` (HostError naming the instance when one
    // fails). `patch`, the queues and the log (optional) must outlive the engine.
    Engine(const Patch& patch, EngineOptions options, ValueQueue& fromPanels, ValueQueue& toPanels,
           EventLog* log = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Before the first block: audio from outside for an audio input (a file, a test signal, a
    // sound card's input). Returns the index for externalInput. `streaming` is what the input
    // is told of this source at the start.
    int32_t addExternalInput(PinRef to, bool streaming);
    // Fill the first `frames` samples before each process call.
    std::span<float> externalInput(int32_t index);

    // An event for a processor input in the next block, `offset` samples into it: a value
    // (kind 100) or a MIDI message (kind 103). Logged as coming from `from`: the patch
    // (instance -1) or an outside source the log knows (EventLog::addSource).
    void queueMessage(PinRef to, int32_t offset, bool midi, const uint8_t* data, int32_t size, PinRef from = {});

    // Runs every processor for `frames` samples (1 to maxBlockSize; HostError otherwise).
    void process(int32_t frames);
    // The same for a caller that has made sure of 1 <= frames <= maxBlockSize (the real-time
    // path, which checks before its callback runs): nothing is checked, nothing thrown.
    void run(int32_t frames) noexcept;

    // An audio output's samples of the last block (its first `frames`).
    std::span<const float> output(PinRef from) const;
    // Where an audio output's samples lie, for the engine's whole life (HostError for a pin
    // that is not a processor's audio pin): the real-time path looks them up before it runs.
    const float* outputBuffer(PinRef from) const { return output(from).data(); }

    // The processors' instance indexes, in the order they run.
    const std::vector<int32_t>& order() const { return order_; }
    int64_t position() const { return position_; }
    // process calls a processor instance has had (a sleeping one is not called).
    int64_t processCalls(int32_t instance) const;
    // Times a processor instance asked to sleep.
    int64_t sleepRequests(int32_t instance) const;
    // With EngineOptions::checkSettledClaims: one line per output that broke its settled
    // declaration, once per pin ("osc.audioOut: declared settled at sample 64, then wrote 0.31
    // at 65; the host holds 0.25 while the processor sleeps").
    std::vector<std::string> brokenSettledClaims() const;
    // Heap allocations counted inside process, over all blocks.
    uint64_t allocations() const { return allocations_; }
    // Values refused because a queue was full or the value too long to cross (value_queue.h).
    int64_t lostValues() const { return lostValues_; }
    // Events refused because a processor's list for the block was full (fixedCapacity).
    int64_t lostEvents() const { return lostEvents_; }
    // Before the first block: `call(context)` on the processing thread in every run(), once the
    // block's incoming values are queued and logged and before any processor runs (it must not
    // allocate, lock or throw). A live run hands its log on there, so that a value a processor
    // crashes or stalls on is in the log already.
    void onValuesTaken(void (*call)(void* context) noexcept, void* context)
    {
        valuesTaken_ = call;
        valuesTakenContext_ = context;
    }
    // The MIDI messages and values one connection carries in one block, at most: a cycle of
    // connections (a MIDI thru feeding itself through others) would otherwise double what it
    // carries every block. The rest is dropped, not logged, and counted per connection.
    static constexpr int32_t kMessagesPerConnection = 4096;
    struct Dropped {
        PinRef from;
        PinRef to;
        int64_t count = 0;
    };
    // The connections that dropped messages past kMessagesPerConnection, or found the receiving
    // processor's list for the block full (a live run's fixed capacity), and how many.
    std::vector<Dropped> droppedMessages() const;
    // The processor instance whose process call runs now, or -1: any thread may read it (a
    // watchdog, a crash report).
    int32_t runningInstance() const noexcept { return running_.load(std::memory_order_relaxed); }
    int32_t maxBlockSize() const { return options_.maxBlockSize; }

    // Before the first block: a queue that also gets every value a processor takes on a value
    // input (`to` the input) and sends from a value output (`from` the output, `to` nowhere),
    // for a display of the pins (a live run's control window). Pushed from process; a value
    // the queue refuses is not counted as lost (the pins' own routes are unaffected).
    void watchValues(ValueQueue* watch) { watch_ = watch; }

    // Replacing the processors of one module while the engine runs (a module file rebuilt and
    // loaded again beside the running one). The user-interface thread prepares the new set and
    // offers it; process adopts it at the start of its next block without waiting, locking or
    // allocating, and hands the old set back; the user-interface thread takes it and destroys
    // it, and only then may the old library go. At adoption each new processor hears, before
    // anything else, event 104, the last value every value input of the old one received (the
    // description's default where none came), and its audio inputs' streaming states; it
    // shares the old one's buffers, connections and place in the order.
    class ProcessorSet {
    public:
        ~ProcessorSet();
        int32_t module() const { return module_; }
        // The processor instances it holds.
        size_t size() const { return entries_.size(); }

    private:
        friend class Engine;
        struct Entry;
        int32_t module_ = 0;
        std::vector<std::unique_ptr<Entry>> entries_;
    };
    // User-interface thread: creates and opens a processor of `library` for every processor
    // instance of the patch's module `module`, attached to the running ones' buffers. HostError
    // naming the instance when one fails (nothing running changes).
    std::unique_ptr<ProcessorSet> prepareReplacement(int32_t module, const ModuleLibrary& library);
    // User-interface thread: hands `set` to process. False (and `set` kept) while an earlier
    // set has not been adopted and taken back.
    bool offerReplacement(std::unique_ptr<ProcessorSet>& set);
    // User-interface thread: the old processors once a set was adopted (null before); the
    // position of the block that adopted it in `adoptedAt`.
    std::unique_ptr<ProcessorSet> takeReplaced(int64_t* adoptedAt = nullptr);

private:
    struct Processor;
    struct Target;
    class Sink;

    void buildOrder();
    void buildRoutes();
    void shareInputBuffers();
    Processor* processorOf(int32_t instance) const;
    void queueInputStreaming();
    void takePanelValues();
    void runProcessor(Processor& p, int32_t frames);
    void sumAudioInputs(Processor& p, int32_t frames);
    void announceSettledValues(Processor& p);
    void queueFor(Processor& q, bool sameBlock, int32_t offset, int32_t kind, int32_t pin, const uint8_t* data,
                  int32_t size);
    const abi::BlockEvent* layOutEvents(Processor& p);
    void routeValue(Processor& p, int32_t offset, int32_t pin, int32_t size, const void* data);
    void routeStreaming(Processor& p, int32_t offset, int32_t pin, bool streaming);

    const Patch& patch_;
    EngineOptions options_;
    ValueQueue& fromPanels_;
    ValueQueue& toPanels_;
    EventLog* log_;
    std::vector<std::unique_ptr<Processor>> processors_;  // in the order they run
    std::vector<int32_t> order_;
    std::vector<int32_t> slotOfInstance_;  // instance -> index into processors_, -1 for panels
    std::vector<std::vector<float>> externals_;
    int64_t position_ = 0;
    uint32_t sequence_ = 0;
    int32_t frames_ = 0;
    uint64_t allocations_ = 0;
    int64_t lostValues_ = 0;
    int64_t lostEvents_ = 0;
    std::atomic<int32_t> running_{-1};
    void (*valuesTaken_)(void*) noexcept = nullptr;
    void* valuesTakenContext_ = nullptr;
    bool sentBack_ = false;  // some processor's `next` list holds events
    CrossingValue scratch_;
    // Replacement: the set on offer, the set handed back (each slot empty or one set).
    void adoptReplacement();
    void queueFirstEvents(Processor& p);
    std::atomic<ProcessorSet*> offered_{nullptr};
    std::atomic<ProcessorSet*> replaced_{nullptr};
    int64_t replacedAt_ = 0;
    ValueQueue* watch_ = nullptr;
    CrossingValue watched_;
    void watchValue(PinRef from, PinRef to, const uint8_t* data, int32_t size);
};

} // namespace pmhost
