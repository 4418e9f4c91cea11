#pragma once
// Runs one audio processor of a loaded module the way the host does: creates it (kind 0), hands
// it the host's audio services, opens it, attaches one buffer per audio pin, and processes
// blocks of any size with timed events laid out in the 40-byte record. Drives the processor
// through the same slot as the engine (processor_slot.h), so it honours sleep as the engine
// does (settled outputs hold their settled values, settled_outputs.h); records everything the
// processor sends (sent_records.h), and counts the heap allocations the processor makes inside
// `process`.
//
// Threads: one thread drives a runner; process runs on the calling thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "abi/audio.h"
#include "audio/audio_host.h"
#include "audio/processor_slot.h"
#include "audio/sent_records.h"
#include "core/module_library.h"
#include "core/ref.h"

namespace pmhost {

// One pin of the processor, as its description gives it; the pin's index is its position in
// the list handed to the runner.
struct RunnerPin {
    int32_t dataType = abi::pin_type::boolean;  // abi::pin_type
    int32_t direction = abi::pin_direction::in;  // abi::pin_direction
    // Control inputs: the raw value sent (kind 100) at the start of processing. Empty means the
    // zero value of the type (text: empty text).
    std::vector<uint8_t> initialValue;
    // Audio inputs: streaming (kind 101) or settled (kind 102) at the start of processing.
    bool initialStreaming = false;
};

// An event exactly as the host lays it out: time within the block, kind, pin, data bytes.
struct RawEvent {
    int32_t time = 0;
    int32_t kind = abi::kEventPinValue;
    int32_t pin = 0;
    std::vector<uint8_t> bytes;
};

struct RunnerOptions {
    AudioHost::Services services;
    // The sample rate the host answers ("SampleRate").
    double sampleRate = 48000.0;
    // Largest block; every audio pin gets a buffer of this many samples. The host answers it
    // ("MaxBlockSize").
    int32_t maxBlockSize = 4096;
    // The sleep countdown the host answers (AudioHost::setSleepCountdown changes it later).
    // -1: the largest block, as the engine answers.
    int32_t sleepCountdown = -1;
    // Create through createAndAttach (the factory hands over the host through
    // IMpLegacyInitialization) instead of create followed by IMpPlugin2::setHost.
    bool attachThroughFactory = false;
    // Queue kind 104 and the initial input values (see RunnerPin) at sample 0.
    bool sendStartEvents = true;
    // What a strict host checks on the audio outputs: before each process call every output is
    // filled with unwrittenSample() (unwritten_sample.h) from sample 0 to past the end of its
    // buffer, guard samples included; afterwards samples of the block still holding it were left
    // unwritten, and samples past the block that lost it were overrun. Settled declarations are
    // checked against what follows them (SettledOutputs::checkClaims) unless
    // `checkSettledClaims` is false. See outputFaults(). So that a processor passing a settled
    // input through keeps its claim, an audio input is then held, as a host holds a settled
    // source, at the sample where streaming stops on it until it starts again: whatever the
    // caller wrote into its buffer there is replaced.
    bool checkOutputs = false;
    bool checkSettledClaims = true;
};

// A fault on an audio output that checkOutputs finds: samples [first, last] of a block left
// unwritten, or written past the block's end (first and last counted from the block's start,
// so an overrun's are at or past `frames`).
struct OutputFault {
    enum class Kind { Unwritten, Overrun };
    Kind kind = Kind::Unwritten;
    int32_t pin = 0;
    int64_t block = 0;
    int32_t frames = 0;
    int32_t first = 0;
    int32_t last = 0;
};

class ProcessorRunner final : private ProcessorSlot::CallInspector {
public:
    // Throws HostError when the class is not there or cannot be created, when the processor
    // does not answer IMpPlugin2, when setHost or open fails, or when an audio pin of `pins`
    // is not one of the processor's (attachBuffer fails). `library` must outlive the runner.
    ProcessorRunner(const ModuleLibrary& library, const std::u16string& identifier,
                    std::vector<RunnerPin> pins, RunnerOptions options = {});
    ~ProcessorRunner();
    ProcessorRunner(const ProcessorRunner&) = delete;
    ProcessorRunner& operator=(const ProcessorRunner&) = delete;

    AudioHost& host() { return slot_->host(); }
    const AudioHost& host() const { return slot_->host(); }
    // What the processor sent, in order.
    SentRecords& sent() { return sent_; }
    const SentRecords& sent() const { return sent_; }
    abi::IMpPlugin2* plugin() const { return slot_->plugin(); }
    const std::vector<RunnerPin>& pins() const { return pins_; }

    // The buffer of an audio pin: maxBlockSize samples. Fill inputs from index 0 before a
    // block; read outputs from index 0 after it. An output the processor declared settled
    // holds its settled value where the processor does not render (asleep, or after its sleep
    // request); the other outputs are cleared before each block, so there such samples read 0.
    // Throws HostError for a pin that is not an audio pin.
    std::span<float> buffer(int32_t pin);
    // Reallocates the buffers and attaches them again.
    void setMaxBlockSize(int32_t samples);
    int32_t maxBlockSize() const { return maxBlockSize_; }

    // Events at absolute sample times (counted from the first block). Each is delivered in the
    // block that contains its time, at its offset in that block; events of one time keep the
    // order in which they were queued. Data of up to 8 bytes travels inline.
    void queueEvent(int64_t time, int32_t kind, int32_t pin, std::vector<uint8_t> bytes);
    void queueValue(int64_t time, int32_t pin, std::vector<uint8_t> rawValue);
    void queueBool(int64_t time, int32_t pin, bool value);
    void queueInt(int64_t time, int32_t pin, int32_t value);
    void queueFloat(int64_t time, int32_t pin, float value);
    void queueText(int64_t time, int32_t pin, const std::u16string& text);
    void queueStreaming(int64_t time, int32_t pin, bool streaming);
    void queueMidi(int64_t time, int32_t pin, std::vector<uint8_t> bytes);
    void queueStart(int64_t time);

    // Processes the next `frames` samples (0 to maxBlockSize) with the queued events that fall
    // in them (a block of 0 samples takes those at its position). A sleeping processor is not
    // called when no event falls in the block; its outputs then read their settled values (or
    // silence). Returns whether process was called.
    bool runBlock(int32_t frames);
    // Calls process with exactly these events, in this order and at these times (late ones
    // and ones at or past the end included), whether asleep or not. The queue is not touched.
    void runRawBlock(int32_t frames, const std::vector<RawEvent>& events);

    int64_t samplePosition() const { return position_; }
    int64_t blocksRun() const { return block_; }
    int64_t processCalls() const { return slot_->calls(); }
    bool sleeping() const { return slot_->sleeping(); }
    // Heap allocations made on this thread inside process, over all blocks (see
    // AllocationCounter for what each platform sees).
    uint64_t allocationsInProcess() const { return allocations_; }
    // Import entries the allocation counter watches in the module (Windows; 0 elsewhere).
    int watchedImports() const { return watchedImports_; }

    // With RunnerOptions::checkOutputs: every fault found so far, in the order found; and the
    // settled declarations the processor broke (at most one per pin).
    const std::vector<OutputFault>& outputFaults() const { return outputFaults_; }
    const std::vector<SettledOutputs::BrokenClaim>& brokenClaims() const { return slot_->settled().brokenClaims(); }

    // Releases the runner's reference to the processor, which normally destroys it; the
    // host's outstandingReferences() then shows whether the processor gave back all it took.
    void releaseProcessor();

private:
    struct Queued {
        int64_t time;
        int64_t order;
        int32_t kind;
        int32_t pin;
        std::vector<uint8_t> bytes;
    };

    void attachBuffers();
    void clearOutputs(int32_t frames);
    void processed(int32_t frames) override;
    void holdSettledInputs(int32_t frames, const std::vector<RawEvent>& events);
    void findOverruns(int32_t frames);
    void findUnwritten(int32_t frames);
    bool isAudioOutput(size_t pin) const;
    void callProcess(int32_t frames, std::vector<RawEvent>& events);
    const RunnerPin& pinAt(int32_t pin) const;

    SentRecords sent_;  // before the slot: the processor reports to it until released
    std::unique_ptr<ProcessorSlot> slot_;
    std::vector<RunnerPin> pins_;
    bool checkOutputs_ = false;
    std::vector<OutputFault> outputFaults_;
    std::vector<uint8_t> inputSettled_; // per pin, with checkOutputs: streaming stopped on it
    std::vector<float> inputHeld_;      // and the sample it holds
    int32_t maxBlockSize_ = 0;
    std::vector<Queued> queue_;
    int64_t queueOrder_ = 0;
    int64_t position_ = 0;
    int64_t block_ = 0;
    uint64_t allocations_ = 0;
    int watchedImports_ = 0;
};

} // namespace pmhost
