#pragma once
// The host's audio services, as one host object handed to a processor's setHost: IMpHostAudio,
// IMpHostAudioExtra and IMpHostLookup. It answers names (the sample rate and the largest
// block among them), hands every value, streaming state and sleep request the processor sends
// to its sink (processor_slot.h; sent_records.h keeps them for a reader), answers the sleep
// countdown with a configurable count, and counts the references the processor takes on it,
// so a leak or an over-release shows.
//
// Threads: the processor calls the audio services from the processing thread, inside
// `process`; the name services at any time after setHost. The object is not counted for its
// own lifetime: whoever creates it owns it and must keep it alive while a processor holds it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "abi/audio.h"

namespace pmhost {

// Where a processor's values, streaming changes and sleep requests go, as they come. Called on
// the processing thread inside `process`; the bytes are valid during the call only.
// Implementations on the real-time path must not allocate or lock.
class AudioHostSink {
public:
    virtual void pinValue(int32_t blockOffset, int32_t pinIndex, int32_t size, const void* data) = 0;
    virtual void pinStreaming(int32_t blockOffset, int32_t pinIndex, bool streaming) = 0;
    virtual void sleepRequested() = 0;

protected:
    ~AudioHostSink() = default;
};

class AudioHost final : public abi::IMpHostAudio,
                        public abi::IMpHostAudioExtra,
                        public abi::IMpHostLookup {
public:
    // Which interfaces the host object answers (IMpUnknown always).
    struct Services {
        bool audio = true;
        bool extra = true;
        bool lookup = true;
    };

    explicit AudioHost(Services services);
    AudioHost() : AudioHost(Services{}) {}
    ~AudioHost();
    AudioHost(const AudioHost&) = delete;
    AudioHost& operator=(const AudioHost&) = delete;

    // The object to hand to setHost or createAndAttach; it stays owned by this AudioHost.
    abi::IMpUnknown* object() { return static_cast<abi::IMpHostAudio*>(this); }

    // IMpUnknown (all parts share one count).
    int32_t queryInterface(const abi::Guid& iid, void** returnInterface) override;
    int32_t addRef() override;
    int32_t release() override;

    // IMpHostAudio: handed to the sink (nothing happens without one).
    int32_t setPinValue(int32_t blockOffset, int32_t pinIndex, int32_t size, const void* data) override;
    int32_t setPinStreaming(int32_t blockOffset, int32_t pinIndex, bool streaming) override;
    int32_t requestSleep() override;
    int32_t getSleepCountdown(int32_t* samples) override;
    int32_t lookupNameWide(const abi::wchar16* name, int32_t capacity, abi::wchar16* buffer) override;
    // Slots no service is defined for: -1.
    int32_t slot6() override { return unusedSlot(); }
    int32_t slot8() override { return unusedSlot(); }
    int32_t slot9() override { return unusedSlot(); }
    int32_t slot10() override { return unusedSlot(); }
    int32_t slot11() override { return unusedSlot(); }
    int32_t slot12() override { return unusedSlot(); }
    int32_t slot13() override { return unusedSlot(); }
    int32_t slot14() override { return unusedSlot(); }
    int32_t slot15() override { return unusedSlot(); }
    int32_t slot16() override { return unusedSlot(); }

    // IMpHostLookup.
    int32_t lookupName(const char* name, abi::IString* result) override;
    int32_t openNamed(const char* name, abi::IMpUnknown** object) override;

    // Configuration.
    void setSleepCountdown(int32_t samples) { sleepCountdown_ = samples; }
    // From now on what the processor sends goes to `sink` (not owned; null: nowhere).
    void setSink(AudioHostSink* sink) { sink_ = sink; }
    // The answer of both lookups for `name` (UTF-8); unknown names answer empty text and -1.
    void setNameAnswer(const std::string& name, const std::string& answer);
    // The names every host path answers: "SampleRate" (Hz) and "MaxBlockSize" (samples), as
    // decimal text ("48000", "64"; a rate with a fraction in its shortest form, "22050.5").
    // Set before the processor is handed the host.
    void setSampleRate(double rate);
    void setMaxBlockSize(int32_t samples);
    // An object openNamed opens under `name`; `namedInterface` says whether it answers
    // IMpHostNamedObject.
    void offerNamedObject(const std::string& name, bool namedInterface = true);

    // Calls of slots no service is defined for.
    int unusedSlotCalls() const { return unusedSlotCalls_; }

    // References the processor holds on this object (0 when it gave back all it took), and
    // releases beyond the ones it took (0 unless it over-released).
    int32_t outstandingReferences() const { return references_; }
    int overReleases() const { return overReleases_; }
    // The same for the objects opened by name, all together.
    int32_t namedObjectReferences() const;
    int namedObjectOverReleases() const;

private:
    class NamedObject;

    int32_t unusedSlot();

    Services services_;
    AudioHostSink* sink_ = nullptr;
    int32_t references_ = 0;
    int overReleases_ = 0;
    int32_t sleepCountdown_ = 0;
    int unusedSlotCalls_ = 0;
    std::map<std::string, std::string> answers_;
    std::map<std::string, std::unique_ptr<NamedObject>> namedObjects_;
};

} // namespace pmhost
