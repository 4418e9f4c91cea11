/*
 * Implements AudioHost: one object answers three host interfaces by casting itself, with one
 * reference count shared by all of them. Values, streaming changes and sleep requests go straight
 * to the sink if one is set. Name lookups read the answers_ map, which setSampleRate and
 * setMaxBlockSize fill as text. Named objects live in namedObjects_ with counts of their own.
 * Counts never drop below zero: an extra release is tallied instead, so a test can tell a leak
 * from an over-release.
 */
#include "audio/audio_host.h"

#include <algorithm>
#include <charconv>

#include "core/allocation_counter.h"
#include "core/text.h"

namespace pmhost {

// An object the host opens by name: counts the references a processor takes on it.
class AudioHost::NamedObject final : public abi::IMpHostNamedObject {
public:
    explicit NamedObject(bool namedInterface) : namedInterface_(namedInterface) {}

    int32_t queryInterface(const abi::Guid& iid, void** out) override
    {
        // IMpUnknown is always answered, and IMpHostNamedObject only for objects offered with
        // namedInterface set.
        if (iid == abi::kIMpUnknown || (namedInterface_ && iid == abi::kIMpHostNamedObject)) {
            *out = static_cast<abi::IMpHostNamedObject*>(this);
            addRef();
            return abi::kOk;
        }
        *out = nullptr;
        return abi::kNotSupported;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override
    {
        if (references == 0) {
            ++overReleases;
            return 0;
        }
        return --references;
    }

    int32_t references = 0;
    int overReleases = 0;

private:
    bool namedInterface_;
};

AudioHost::AudioHost(Services services) : services_(services) {}

AudioHost::~AudioHost() = default;

int32_t AudioHost::queryInterface(const abi::Guid& iid, void** returnInterface)
{
    AllocationCounter::Pause pause;
    void* answer = nullptr;
    // IMpUnknown is answered with the IMpHostAudio base, the same pointer object() returns; each
    // other interface is answered only when its Services flag is on.
    if (iid == abi::kIMpUnknown)
        answer = static_cast<abi::IMpHostAudio*>(this);
    else if (services_.audio && iid == abi::kIMpHostAudio)
        answer = static_cast<abi::IMpHostAudio*>(this);
    else if (services_.extra && iid == abi::kIMpHostAudioExtra)
        answer = static_cast<abi::IMpHostAudioExtra*>(this);
    else if (services_.lookup && iid == abi::kIMpHostLookup)
        answer = static_cast<abi::IMpHostLookup*>(this);
    *returnInterface = answer;
    if (!answer)
        return abi::kNotSupported;
    addRef();
    return abi::kOk;
}

int32_t AudioHost::addRef()
{
    return ++references_;
}

int32_t AudioHost::release()
{
    if (references_ == 0) {
        ++overReleases_;
        return 0;
    }
    return --references_;
}

int32_t AudioHost::setPinValue(int32_t blockOffset, int32_t pinIndex, int32_t size, const void* data)
{
    // With no sink the call still returns kOk, and the value is dropped.
    if (sink_)
        sink_->pinValue(blockOffset, pinIndex, size, data);
    return abi::kOk;
}

int32_t AudioHost::setPinStreaming(int32_t blockOffset, int32_t pinIndex, bool streaming)
{
    if (sink_)
        sink_->pinStreaming(blockOffset, pinIndex, streaming);
    return abi::kOk;
}

int32_t AudioHost::requestSleep()
{
    if (sink_)
        sink_->sleepRequested();
    return abi::kOk;
}

int32_t AudioHost::getSleepCountdown(int32_t* samples)
{
    if (!samples)
        return abi::kFail;
    *samples = sleepCountdown_;
    return abi::kOk;
}

int32_t AudioHost::lookupNameWide(const abi::wchar16* name, int32_t capacity, abi::wchar16* buffer)
{
    AllocationCounter::Pause pause;
    if (!buffer || capacity < 1)
        return abi::kFail;
    const auto it = name ? answers_.find(narrow(name)) : answers_.end();
    const std::u16string answer = it == answers_.end() ? std::u16string() : widen(it->second);
    // capacity is at least 1 here, so one unit is kept for the terminator: the answer "48000" with
    // capacity 4 copies "480" and still returns kOk.
    const size_t n = std::min(answer.size(), static_cast<size_t>(capacity) - 1);
    std::copy_n(answer.data(), n, buffer);
    buffer[n] = 0;
    // An unknown or null name writes an empty string and returns kFail.
    return it == answers_.end() ? abi::kFail : abi::kOk;
}

int32_t AudioHost::lookupName(const char* name, abi::IString* result)
{
    AllocationCounter::Pause pause;
    const auto it = name ? answers_.find(name) : answers_.end();
    // An unknown name still clears the caller's text before failing.
    if (it == answers_.end()) {
        if (result)
            result->setText("", 0);
        return abi::kFail;
    }
    if (result)
        result->setText(it->second.data(), static_cast<int32_t>(it->second.size()));
    return abi::kOk;
}

int32_t AudioHost::openNamed(const char* name, abi::IMpUnknown** object)
{
    AllocationCounter::Pause pause;
    if (!object)
        return abi::kFail;
    *object = nullptr;
    // The output was set to null first, so every failure leaves it null.
    const auto it = name ? namedObjects_.find(name) : namedObjects_.end();
    if (it == namedObjects_.end())
        return abi::kFail;
    // The map keeps ownership; the added reference is only counted and is not tied to the object's
    // lifetime.
    it->second->addRef();
    *object = it->second.get();
    return abi::kOk;
}

void AudioHost::setNameAnswer(const std::string& name, const std::string& answer)
{
    answers_[name] = answer;
}

void AudioHost::setSampleRate(double rate)
{
    char text[64];
    // to_chars without a format gives the shortest text that reads back exactly, so 48000.0
    // becomes "48000" and 22050.5 becomes "22050.5".
    const auto result = std::to_chars(text, text + sizeof(text), rate);
    setNameAnswer("SampleRate", std::string(text, result.ptr));
}

void AudioHost::setMaxBlockSize(int32_t samples)
{
    setNameAnswer("MaxBlockSize", std::to_string(samples));
}

void AudioHost::offerNamedObject(const std::string& name, bool namedInterface)
{
    // A second offer under the same name destroys the earlier object, and its counts with it.
    namedObjects_[name] = std::make_unique<NamedObject>(namedInterface);
}

int32_t AudioHost::namedObjectReferences() const
{
    int32_t total = 0;
    // Sums across every named object, so one leaked reference on any of them shows in the total.
    for (const auto& [name, object] : namedObjects_)
        total += object->references;
    return total;
}

int AudioHost::namedObjectOverReleases() const
{
    int total = 0;
    for (const auto& [name, object] : namedObjects_)
        total += object->overReleases;
    return total;
}

int32_t AudioHost::unusedSlot()
{
    ++unusedSlotCalls_;
    return abi::kFail;
}

} // namespace pmhost
