#include "mp_audio_plugin.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "mp_audio_pins.h"

namespace pmi {

namespace detail {

int32_t PluginPart::acceptMessage(int32_t messageId, int32_t size, void* data)
{
    return static_cast<MpPluginBase*>(this)->acceptMessagePlugin(messageId, size, data);
}

int32_t Plugin2Part::acceptMessage(int32_t messageId, int32_t size, void* data)
{
    return static_cast<MpPluginBase*>(this)->acceptMessagePlugin2(messageId, size, data);
}

} // namespace detail

MpPluginBase::~MpPluginBase() = default; // the pin map goes; `host` and `hostExtra` release

int32_t MpPluginBase::queryInterface(const MpGuid& iid, void** returnInterface)
{
    if (iid == IID_IMpPlugin2) {
        *returnInterface = static_cast<IMpPlugin2*>(this);
    } else if (iid == IID_IMpPlugin || iid == IID_IMpUnknown) {
        *returnInterface = static_cast<IMpPlugin*>(this);
    } else if (iid == IID_IMpLegacyInitialization) {
        *returnInterface = static_cast<IMpLegacyInitialization*>(this);
    } else {
        *returnInterface = nullptr;
        return MP_NOSUPPORT;
    }
    addRef();
    return MP_OK;
}

int32_t MpPluginBase::release()
{
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

int32_t MpPluginBase::setHost(IMpUnknown* hostObject)
{
    if (!hostObject)
        return MP_NOSUPPORT; // no host object: nothing to take the services from

    void* p = nullptr;
    hostObject->queryInterface(IID_IMpHostAudioExtra, &p);
    hostExtra.adopt(static_cast<IMpHostAudioExtra*>(p));

    p = nullptr;
    const int32_t result = hostObject->queryInterface(IID_IMpHostAudio, &p);
    host.adopt(result == MP_OK ? static_cast<IMpHostAudio*>(p) : nullptr);
    readHostSettings();
    return result;
}

int32_t MpPluginBase::open()
{
    readHostSettings();
    return MP_OK;
}

namespace {

// A decimal number that fills all of `text` and is positive and finite; `fallback` otherwise.
template <typename T>
T positiveNumber(const std::string& text, T fallback)
{
    T value{};
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !(value > T{0}) || !std::isfinite(static_cast<double>(value)))
        return fallback;
    return value;
}

} // namespace

void MpPluginBase::readHostSettings()
{
    hostSettingsRead = true;
    if (!host)
        return;
    sampleRate = positiveNumber(host.lookupName(MP_TEXT("SampleRate")), kFallbackSampleRate);
    maxBlockSize = positiveNumber(host.lookupName(MP_TEXT("MaxBlockSize")), kFallbackMaxBlockSize);
}

int32_t MpPluginBase::attachBuffer(int32_t pinIndex, float* buffer)
{
    MpPinBase* pin = findPin(pinIndex);
    if (!pin)
        return MP_FAIL;
    pin->attachBuffer(buffer);
    return MP_OK;
}

void MpPluginBase::sendInitialOutputs()
{
    for (const auto& [index, pin] : pins) {
        if (pin->direction() == MP_DIR_OUT)
            pin->announce();
    }
}

int32_t MpPluginBase::acceptMessagePlugin(int32_t messageId, int32_t size, void* data)
{
    if (messageGuard)
        return MP_OK;
    messageGuard = true;
    const int32_t result = static_cast<IMpPlugin2*>(this)->acceptMessage(messageId, size, data);
    messageGuard = false;
    return result;
}

int32_t MpPluginBase::acceptMessagePlugin2(int32_t messageId, int32_t size, void* data)
{
    if (messageGuard)
        return MP_OK;
    messageGuard = true;
    const int32_t result = static_cast<IMpPlugin*>(this)->acceptMessage(messageId, size, data);
    messageGuard = false;
    return result;
}

void MpPluginBase::initializePin(MpPinBase& pin, PinHandler handler)
{
    const int32_t index = pins.empty() ? 0 : pins.rbegin()->first + 1;
    initializePin(index, pin, handler);
}

void MpPluginBase::initializePin(int32_t index, MpPinBase& pin, PinHandler handler)
{
    if (!handler && pin.direction() == MP_DIR_IN)
        handler = pin.defaultHandler();
    pin.bind(index, this, handler);
    const bool registered = pins.emplace(index, &pin).second; // a taken index keeps its first pin
    if (registered && index >= 0 && index < kPinTableLimit) {
        if (pinTable.size() <= static_cast<size_t>(index))
            pinTable.resize(static_cast<size_t>(index) + 1, nullptr);
        pinTable[static_cast<size_t>(index)] = &pin;
    }
}

void MpPluginBase::forwardMidi(const MpBlockEvent* event)
{
    onMidiInput(event->pinIndex, eventData(*event), event->size);
}

void MpPluginBase::extendAwake()
{
    samplesUntilSleep = std::max(samplesUntilSleep, 1);
}

void MpPluginBase::refreshSleepCountdown()
{
    host->getSleepCountdown(&samplesUntilSleep);
}

// Runs on the processing thread; allocates nothing, locks nothing, catches nothing. A block
// without events is one render call, made as a tail call: the event loop lives in its own
// function so that this path saves no registers and sets up no frame.
void MpBase2::process(int32_t sampleFrames, const MpBlockEvent* events)
{
    blockOffset = 0;
    if (!events) {
        (this->*currentRender)(sampleFrames);
        return;
    }
    processEvents(sampleFrames, events);
}

[[gnu::noinline]] void MpBase2::processEvents(int32_t sampleFrames, const MpBlockEvent* events)
{
    int32_t remaining = sampleFrames;
    for (const MpBlockEvent* e = events; e;) {
        // 64-bit, so that no event time can overflow the difference.
        const int64_t gap = int64_t{e->time} - blockOffset;
        if (gap > 0) {
            finalSpan = false;
            if (gap >= remaining) {
                // The event lies at or past the end of the block: it and all after it are left.
                (this->*currentRender)(remaining);
                finalSpan = true;
                return;
            }
            const auto span = static_cast<int32_t>(gap);
            (this->*currentRender)(span);
            finalSpan = true;
            remaining -= span;
            blockOffset += span;
        }

        // The run: e (even when it is late) and the events that follow it at blockOffset.
        const MpBlockEvent* runEnd = e->next;
        while (runEnd && runEnd->time == blockOffset)
            runEnd = runEnd->next;
        if (runEnd == e->next) {
            dispatchAlone(e);
            e = runEnd;
            continue;
        }

        bool pinsChanged = false;
        for (const MpBlockEvent* r = e; r != runEnd; r = r->next) {
            if (r->kind < MP_EVENT_PIN_VALUE || r->kind > MP_EVENT_PIN_MESSAGE)
                continue;
            if (r->kind != MP_EVENT_PIN_MESSAGE)
                pinsChanged = true;
            if (MpPinBase* pin = findPin(r->pinIndex))
                pin->beginEvent(r);
        }
        for (const MpBlockEvent* r = e; r != runEnd; r = r->next) {
            if (r->kind == MP_EVENT_START) {
                sendInitialOutputs();
            } else if (r->kind >= MP_EVENT_PIN_VALUE && r->kind <= MP_EVENT_PIN_MESSAGE) {
                if (MpPinBase* pin = findPin(r->pinIndex))
                    pin->deliverEvent(r);
            }
        }
        if (pinsChanged)
            onPinsChanged();
        for (const MpBlockEvent* r = e; r != runEnd; r = r->next) {
            if (r->kind < MP_EVENT_PIN_VALUE || r->kind > MP_EVENT_PIN_MESSAGE)
                continue;
            if (MpPinBase* pin = findPin(r->pinIndex))
                pin->endEvent(r);
        }
        e = runEnd;
    }
    (this->*currentRender)(remaining);
}

// A run of one event, the usual case (a MIDI message, a value): the three passes over the run
// come down to these calls, in this order, with one lookup of the pin.
void MpBase2::dispatchAlone(const MpBlockEvent* event)
{
    const int32_t kind = event->kind;
    if (kind < MP_EVENT_PIN_VALUE || kind > MP_EVENT_PIN_MESSAGE) {
        if (kind == MP_EVENT_START)
            sendInitialOutputs();
        return;
    }
    MpPinBase* pin = findPin(event->pinIndex);
    if (pin) {
        pin->beginEvent(event);
        pin->deliverEvent(event);
    }
    if (kind != MP_EVENT_PIN_MESSAGE)
        onPinsChanged();
    if (pin)
        pin->endEvent(event);
}

void MpBase2::onStreamingChange(bool nowStreaming)
{
    streamingPinCount += nowStreaming ? 1 : -1;
    if (streamingPinCount != 0 && sleepMode != 1)
        currentRender = selectedRender;
    else
        currentRender = &MpBase2::sleepWatch;
}

void MpBase2::selectRender(RenderFunction function)
{
    if (currentRender == selectedRender)
        currentRender = function;
    selectedRender = function;
}

void MpBase2::setSleepMode(bool alwaysWatch)
{
    if (alwaysWatch) {
        sleepMode = 1;
        currentRender = &MpBase2::sleepWatch;
    } else {
        sleepMode = 0;
    }
}

// Runs on the processing thread; allocates nothing, locks nothing.
void MpBase2::sleepWatch(int32_t sampleFrames)
{
    const int32_t startOffset = blockOffset;
    int32_t frames = sampleFrames;
    for (;;) {
        const bool watching = (sleepMode == -1 && streamingPinCount == 0) || sleepMode == 1;
        if (!watching) {
            currentRender = selectedRender;
            if (frames > 0)
                (this->*selectedRender)(frames);
            break;
        }
        if (samplesUntilSleep <= 0) {
            if (finalSpan) {
                host->requestSleep();
                break;
            }
            samplesUntilSleep = frames; // an earlier span: the countdown starts again
        }
        if (frames == 0)
            break;
        const int32_t n = std::min(samplesUntilSleep, frames);
        samplesUntilSleep -= n;
        frames -= n;
        (this->*selectedRender)(n);
        blockOffset += n;
    }
    blockOffset = startOffset;
}

} // namespace pmi
