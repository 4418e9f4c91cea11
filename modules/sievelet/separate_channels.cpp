#include "separate_channels.h"

using pmi::midi::message_view;

SeparateChannels::SeparateChannels()
    : converter(pmi::midi::bindReceiver<&SeparateChannels::onPacket>(*this))
{
    initializePin(midiIn);
    initializePin(audioIn);
    initializePin(audioOut1);
    initializePin(audioOut2);
    initializePin(audioOut3);
    initializePin(audioOut4);
}

int32_t SeparateChannels::open()
{
    MpBase2::open();
    return pmi::MP_OK;
}

void SeparateChannels::onMidi(int32_t /*pinIndex*/, const uint8_t* bytes, int32_t size)
{
    converter.processMessage(message_view{bytes, size}, -1);
}

void SeparateChannels::onPinsChanged()
{
    selectRender(&SeparateChannels::routeAudio);
}

void SeparateChannels::onPacket(message_view packet, int32_t /*timestamp*/) noexcept
{
    const pmi::midi::UmpHeader header = pmi::midi::decodeUmpHeader(packet);
    if (header.messageType == 4)
        selectedChannel = header.channel;
}

void SeparateChannels::routeAudio(int32_t sampleFrames)
{
    const float* in = audioIn.getBuffer() + blockOffset;
    float* out1 = audioOut1.getBuffer() + blockOffset;
    float* out2 = audioOut2.getBuffer() + blockOffset;
    float* out3 = audioOut3.getBuffer() + blockOffset;
    float* out4 = audioOut4.getBuffer() + blockOffset;
    const int32_t channel = selectedChannel;

    // Each sample is read before any output of it is written, so an output buffer that is
    // also the input buffer is still routed correctly.
    for (int32_t i = 0; i < sampleFrames; ++i) {
        const float sample = in[i];
        out1[i] = channel == 0 ? sample : 0.0f;
        out2[i] = channel == 1 ? sample : 0.0f;
        out3[i] = channel == 2 ? sample : 0.0f;
        out4[i] = channel == 3 ? sample : 0.0f;
    }
}
