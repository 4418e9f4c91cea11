#pragma once
// The audio processor bases: MpPluginBase (host interfaces, host link, pin registry, block and
// sleep state) and MpBase2 (the block loop, render selection and sleep logic).
//
// Threads: a processor is used by one thread at a time, the host's processing thread (or one
// thread before processing starts). Nothing is locked and nothing is atomic.

#include <map>
#include <vector>

#include "mp_api_audio.h"
#include "mp_audio_host.h"

namespace pmi {

class MpPinBase;
class MpPluginBase;
class MpBase2;

// A processor's member function that a pin calls with each event it receives in the second
// pass. A module's own member function is stored through
// static_cast<PinHandler>(&Module::function); initializePin does that cast.
using PinHandler = void (MpPluginBase::*)(const MpBlockEvent* event);

// A processor's render function: renders `sampleFrames` samples of its pins' buffers from
// blockOffset on. Runs inside `process`: allocates nothing, locks nothing, throws nothing.
using RenderFunction = void (MpBase2::*)(int32_t sampleFrames);

// The data of an event: at `data`, or inline when `data` is null.
inline const uint8_t* eventData(const MpBlockEvent& event)
{
    return event.data ? event.data : event.inlineData;
}

namespace detail {

// The two parts that carry the acceptMessage pair. Both slots have one signature, so each part
// hands its slot to a differently named virtual of the processor, which a module can override
// on its own: acceptMessagePlugin (primary slot 6) and acceptMessagePlugin2 (IMpPlugin2 slot 7).
class PluginPart : public IMpPlugin {
public:
    int32_t acceptMessage(int32_t messageId, int32_t size, void* data) final;
};

class Plugin2Part : public IMpPlugin2 {
public:
    int32_t acceptMessage(int32_t messageId, int32_t size, void* data) final;
};

} // namespace detail

class MpPluginBase : public detail::PluginPart,
                     public detail::Plugin2Part,
                     public IoldSchoolInitialisation,
                     public IMpLegacyInitialization {
public:
    MpPluginBase() = default;
    MpPluginBase(const MpPluginBase&) = delete;
    MpPluginBase& operator=(const MpPluginBase&) = delete;

    // IMpUnknown (every part): IMpPlugin2, IMpPlugin, IMpUnknown, IMpLegacyInitialization.
    int32_t queryInterface(const MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override { return ++refCount; }
    int32_t release() override;

    // IMpPlugin2, IoldSchoolInitialisation, IMpLegacyInitialization: one behaviour.
    // Takes IMpHostAudioExtra, then IMpHostAudio from `hostObject` (caller keeps its own
    // reference) and returns the result of the second query.
    int32_t setHost(IMpUnknown* hostObject) override;
    // IMpPlugin and IMpPlugin2. Reads the sample rate and the largest block size from the host
    // (a module's own open calls this one first).
    int32_t open() override;
    int32_t attachBuffer(int32_t pinIndex, float* buffer) override;
    // `process` (both parts) is the block loop of MpBase2.

    // Primary slots after IMpPlugin's, in this order.
    virtual ~MpPluginBase();
    virtual void onMidi(int32_t pinIndex, const uint8_t* bytes, int32_t size) {}
    virtual void onMidiInput(int32_t pinIndex, const uint8_t* bytes, int32_t size)
    {
        onMidi(pinIndex, bytes, size);
    }
    // After the events of one time that carried a value or streaming change: every pin still
    // shows what the run did (updatedNow), and outputs assigned here are timed at the run.
    virtual void onPinsChanged() {}
    virtual void onStreamingChange(bool nowStreaming) = 0;
    // Every registered output pin announces its state, in index order (start of processing).
    virtual void sendInitialOutputs();
    // The acceptMessage pair: with no override, each entry forwards once to the other and the
    // call returns 0.
    virtual int32_t acceptMessagePlugin(int32_t messageId, int32_t size, void* data);
    virtual int32_t acceptMessagePlugin2(int32_t messageId, int32_t size, void* data);

    // Registers a pin member, from the module's constructor, under the next free index (0, or
    // the highest registered index plus 1). An input pin without a handler gets its default.
    void initializePin(MpPinBase& pin, PinHandler handler = nullptr);
    template <typename Module>
    void initializePin(MpPinBase& pin, void (Module::*handler)(const MpBlockEvent*))
    {
        initializePin(pin, static_cast<PinHandler>(handler));
    }
    // Registers a pin under `index`; a second pin under a taken index is ignored.
    void initializePin(int32_t index, MpPinBase& pin, PinHandler handler = nullptr);
    template <typename Module>
    void initializePin(int32_t index, MpPinBase& pin, void (Module::*handler)(const MpBlockEvent*))
    {
        initializePin(index, pin, static_cast<PinHandler>(handler));
    }

    // The default handler of MIDI inputs: hands the event's bytes to onMidiInput.
    void forwardMidi(const MpBlockEvent* event);

    // Sleep countdown helpers (processing thread).
    void extendAwake();            // countdown = max(countdown, 1)
    void refreshSleepCountdown();  // the host's countdown (getSleepCountdown)

    // The host's sample rate in Hz and the largest block `process` will be given, read from the
    // host ("SampleRate", "MaxBlockSize") in setHost and again in open. When the host answers
    // nothing, or something that is not a positive number: 44100 and 4096. Read before setHost
    // (in the constructor) they are the fallbacks, whatever the host runs at: a checking build
    // stops there; read them in open or later.
    static constexpr float kFallbackSampleRate = 44100.0f;
    static constexpr int32_t kFallbackMaxBlockSize = 4096;
    float getSampleRate() const
    {
        MP_ASSERT_MSG(hostSettingsRead, "getSampleRate() read before the host gave it (in the constructor?): read it in open or later");
        return sampleRate;
    }
    int32_t getMaxBlockSize() const
    {
        MP_ASSERT_MSG(hostSettingsRead, "getMaxBlockSize() read before the host gave it (in the constructor?): read it in open or later");
        return maxBlockSize;
    }

    const MpAudioHost& getHost() const { return host; }
    int32_t getBlockOffset() const { return blockOffset; }

protected:
    // Called for every event inside process: the small indexes every processor uses are looked
    // up in a flat table that mirrors the registry, the rest in the registry itself.
    MpPinBase* findPin(int32_t pinIndex) const
    {
        if (static_cast<uint32_t>(pinIndex) < pinTable.size())
            return pinTable[static_cast<size_t>(pinIndex)];
        if (pinIndex >= 0 && pinIndex < kPinTableLimit)
            return nullptr; // beyond the highest small index registered
        auto it = pins.find(pinIndex);
        return it == pins.end() ? nullptr : it->second;
    }

    int32_t refCount = 1;
    MpAudioHost host;
    pmi_sdk::OwningRef<IMpHostAudioExtra> hostExtra;
    std::map<int32_t, MpPinBase*> pins; // not owned: the pins are members of the processor
    // pinTable[i] is pins[i] for the registered indexes below kPinTableLimit, null for the gaps.
    static constexpr int32_t kPinTableLimit = 256;
    std::vector<MpPinBase*> pinTable;
    // Asks the host for the sample rate and the largest block size (allocates: not in process).
    void readHostSettings();

    int32_t blockOffset = 0;
    int32_t samplesUntilSleep = 0;
    int32_t streamingPinCount = 0;
    int32_t sleepMode = -1; // -1 automatic, 0 never sleep, 1 always watch for sleep
    bool finalSpan = true;
    bool messageGuard = false;
    float sampleRate = kFallbackSampleRate;
    int32_t maxBlockSize = kFallbackMaxBlockSize;
    bool hostSettingsRead = false; // set by readHostSettings (setHost)
};

class MpBase2 : public MpPluginBase {
public:
    // The block loop (IMpPlugin2 slot 6; the primary slot reaches the same function). Cuts the
    // block at the events' times, dispatches each run of equal time in three passes and
    // renders the spans between. Allocates nothing, locks nothing, catches nothing.
    void process(int32_t sampleFrames, const MpBlockEvent* events) override;

    // Called by the pins when a pin starts or stops streaming.
    void onStreamingChange(bool nowStreaming) override;

    // The module's render function (constructor, open or onPinsChanged). Switches at once
    // unless the sleep watch is running, which hands over when it finds itself not watching.
    void selectRender(RenderFunction function);
    template <typename Module>
    void selectRender(void (Module::*function)(int32_t))
    {
        selectRender(static_cast<RenderFunction>(function));
    }

    // true: watch for sleep always (mode 1), at once; false: never sleep (mode 0).
    void setSleepMode(bool alwaysWatch);

    // The render function current while sleep is possible: renders through the selected one
    // until the countdown runs out, and asks to sleep only in the final span of a block.
    void sleepWatch(int32_t sampleFrames);
    void renderNothing(int32_t sampleFrames) {}

protected:
    // process for a block with events (blockOffset is 0 on entry).
    void processEvents(int32_t sampleFrames, const MpBlockEvent* events);
    // The passes of a run that holds `event` alone (processEvents).
    void dispatchAlone(const MpBlockEvent* event);

    RenderFunction currentRender = &MpBase2::sleepWatch;
    RenderFunction selectedRender = &MpBase2::renderNothing;
};

} // namespace pmi
