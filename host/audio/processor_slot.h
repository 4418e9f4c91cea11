#pragma once
// One processor as the host drives it: the processor, the host object it was handed, one
// buffer per audio pin, the settled values of its audio outputs, the records of a block's
// events, its sleep state, and the process call itself. The engine holds one slot per processor
// instance of a patch; the processor runner (the run command, the validator) holds one.
//
//     owner (engine, runner)          slot                          processor
//     ---------------------           ----                          ---------
//     lays out records()  ------->  call(frames, events) ------->  process
//                                     sleep, streaming   <-------  host object (AudioHost)
//     onward sink (values, <-------  (settled outputs kept here)
//       streaming)
//
// What the processor sends during process goes through the slot: a sleep request and the
// streaming state of its outputs are kept here (settled_outputs.h), then values and streaming
// changes go on to the owner's sink, unchanged.
//
// Threads: construct, allocate buffers and attach on the setup thread; call, sleepThrough and
// adopt on the processing thread, allocation-free. open may run on another thread while the
// slot processes (it reads only the setup); the processor it returns is handed over with adopt.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "abi/audio.h"
#include "audio/audio_host.h"
#include "audio/settled_outputs.h"
#include "core/module_library.h"
#include "core/ref.h"

namespace pmhost {

class ProcessorSlot final : private AudioHostSink {
public:
    struct Setup {
        AudioHost::Services services;
        // What the host object answers for "SampleRate" and "MaxBlockSize".
        double sampleRate = 48000.0;
        int32_t maxBlockSize = 64;
        // What getSleepCountdown answers; -1: the largest block.
        int32_t sleepCountdown = -1;
        // Create through createAndAttach instead of create and setHost.
        bool attachThroughFactory = false;
        // What a strict host checks. markOutputs: before each call every audio output buffer is
        // filled with unwrittenSample() (unwritten_sample.h), `guardSamples` past its end included,
        // so the owner can tell what the processor left unwritten or wrote past the block.
        // checkSettledClaims: the processor is held to its settled declarations
        // (SettledOutputs::checkClaims); settled().brokenClaims() names those it broke.
        bool markOutputs = false;
        int32_t guardSamples = 0;
        bool checkSettledClaims = false;
    };

    // Looks at the buffers between the process call and the filling of settled outputs (a
    // checking owner reads there what the processor wrote past the block).
    class CallInspector {
    public:
        virtual void processed(int32_t frames) = 0;

    protected:
        ~CallInspector() = default;
    };

    // A processor created, handed its own host object and opened, not yet in a slot. The
    // processor goes before its host object.
    struct Opened {
        std::unique_ptr<AudioHost> host;
        Ref<abi::IMpPlugin2> plugin;

        Opened() = default;
        Opened(Opened&&) noexcept = default;
        Opened& operator=(Opened&& other) noexcept
        {
            plugin.reset();
            host = std::move(other.host);
            plugin = std::move(other.plugin);
            return *this;
        }
        ~Opened() { plugin.reset(); }
    };

    // What the audio pins of the processor are, per pin index.
    enum class PinRole : uint8_t { Other, AudioIn, AudioOut };

    // Creates class `identifier` of `library` and opens it (HostError as openProcessor). What
    // the processor sends goes on to `onward` (not owned; null: nowhere). `library` must
    // outlive the processor.
    ProcessorSlot(const ModuleLibrary& library, const std::u16string& identifier, const Setup& setup,
                  AudioHostSink* onward);
    ~ProcessorSlot();
    ProcessorSlot(const ProcessorSlot&) = delete;
    ProcessorSlot& operator=(const ProcessorSlot&) = delete;

    // Another processor of `identifier` in `library`, with a host object that reports to this
    // slot, for adopt. HostError as openProcessor.
    Opened open(const ModuleLibrary& library, const std::u16string& identifier) const;
    // Processing thread: `fresh` takes the running processor's place (buffers, settled values
    // and the slot's counts stay); the old one goes into `fresh`. The new one starts awake.
    void adopt(Opened& fresh) noexcept;

    AudioHost& host() { return *processor_.host; }
    const AudioHost& host() const { return *processor_.host; }
    abi::IMpPlugin2* plugin() const { return processor_.plugin.get(); }
    // Releases the slot's reference to the processor, which normally destroys it.
    void releaseProcessor() { processor_.plugin.reset(); }

    // One buffer of `samples` per audio pin (none for the others), followed by the setup's guard
    // samples, the outputs' kept for their settled values. Attaches nothing: see attach. May be
    // called again with another size.
    void allocateBuffers(const std::vector<PinRole>& roles, int32_t samples);
    // The slot's own buffer of a pin, `samples` long (empty for a pin that is not audio).
    std::span<float> buffer(int32_t pin) { return guarded(pin).first(blockCapacity(pin)); }
    std::span<const float> buffer(int32_t pin) const { return guarded(pin).first(blockCapacity(pin)); }
    // The same buffer with the guard samples past its end.
    std::span<float> guarded(int32_t pin) { return buffers_[static_cast<size_t>(pin)]; }
    std::span<const float> guarded(int32_t pin) const { return buffers_[static_cast<size_t>(pin)]; }
    size_t pinCount() const { return buffers_.size(); }
    // Hands the processor `buffer` for `pin` (the slot's own, or one it shares); the result of
    // attachBuffer. On success the buffer is what attached(pin) answers.
    int32_t attach(int32_t pin, float* buffer);
    float* attached(int32_t pin) const { return attached_[static_cast<size_t>(pin)]; }

    // The block's event records, filled by the owner before call.
    std::vector<abi::BlockEvent>& records() { return records_; }

    // Processing thread. One awake block: process with `events` (null: none), the block starting
    // at sample `blockStart` of the run (for the settled claims). `inspector` (null: none) looks
    // at the buffers right after process returns. Returns whether a settled output's value
    // changed, so its receivers must hear of it (settled_outputs.h).
    bool call(int32_t frames, const abi::BlockEvent* events, int64_t blockStart = 0,
              CallInspector* inspector = nullptr);
    // A block the sleeping processor is not called for: its outputs keep their settled values.
    void sleepThrough() { settled_.whileAsleep(); }

    bool sleeping() const { return sleeping_; }
    const SettledOutputs& settled() const { return settled_; }
    bool isSettled(int32_t pin) const { return settled_.isSettled(pin); }
    int64_t calls() const { return calls_; }
    int64_t sleepRequests() const { return sleepRequests_; }

private:
    void pinValue(int32_t blockOffset, int32_t pinIndex, int32_t size, const void* data) override;
    void pinStreaming(int32_t blockOffset, int32_t pinIndex, bool streaming) override;
    void sleepRequested() override;
    size_t blockCapacity(int32_t pin) const
    {
        return buffers_[static_cast<size_t>(pin)].empty() ? 0 : static_cast<size_t>(samples_);
    }
    void markOutputs();

    Setup setup_;
    AudioHostSink* onward_;
    // Declared before the processor: the buffers it was given outlive it.
    std::vector<std::vector<float>> buffers_;
    std::vector<float*> attached_;
    std::vector<int32_t> outputs_;  // the audio output pins
    int32_t samples_ = 0;
    SettledOutputs settled_;
    std::vector<abi::BlockEvent> records_;
    Opened processor_;
    int32_t frames_ = 0;
    bool sleeping_ = false;
    bool sleepRequested_ = false;
    int64_t calls_ = 0;
    int64_t sleepRequests_ = 0;
};

} // namespace pmhost
