/*
 * Pin behaviour that calls back into the owning processor: inputs pass events to their registered
 * handler, outputs send values and streaming state through the owner's host, and audio pins keep a
 * streaming flag whose changes the owner counts to choose between its render function and sleep
 * watching.
 */
#include "mp_audio_pins.h"

namespace pmi {

void MpPinBase::deliverEvent(const MpBlockEvent* event)
{
    if (handler)
        (owner->*handler)(event);
}

void MpPinBase::transmit(int32_t size, const void* data, int32_t offset)
{
    owner->getHost()->setPinValue(resolveOffset(offset), pinIndex, size, data);
}

void AudioInPin::beginEvent(const MpBlockEvent* event)
{
    if (event->kind != MP_EVENT_STREAMING_START && event->kind != MP_EVENT_STREAMING_STOP)
        return;
    updatedNow = true;
    const bool streaming = event->kind == MP_EVENT_STREAMING_START;
    // Only a real change is reported, so repeated start or stop events leave the owner's streaming
    // count balanced.
    if (streaming != streamingNow) {
        streamingNow = streaming;
        owner->onStreamingChange(streaming);
    }
    if (!streamingNow)
        owner->extendAwake();
}

void AudioInPin::endEvent(const MpBlockEvent* event)
{
    if (event->kind == MP_EVENT_STREAMING_START || event->kind == MP_EVENT_STREAMING_STOP)
        updatedNow = false;
}

void AudioOutPin::setOutputStreaming(bool nowStreaming, int32_t offset)
{
    const int32_t at = resolveOffset(offset);
    if (nowStreaming != streamingNow) {
        streamingNow = nowStreaming;
        owner->onStreamingChange(nowStreaming);
    }
    // A settled output reloads the owner's sleep countdown from the host before announcing itself.
    if (!streamingNow)
        owner->refreshSleepCountdown();
    owner->getHost()->setPinStreaming(at, pinIndex, streamingNow);
}

} // namespace pmi
