#include "separate_channels.h"

#include <bit>
#include <cstring>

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

namespace {

// Long spans: the C library's copy and fill beat any loop written here. The selected output
// first, then the others cleared (+0.0 in every sample), so an output buffer that is also the
// input buffer is still routed correctly.
void routeLarge(const float* in, float* const (&outs)[4], int32_t frames, int32_t channel)
{
    const size_t bytes = static_cast<size_t>(frames) * sizeof(float);
    if (channel >= 0 && channel < 4)
        std::memmove(outs[channel], in, bytes);
    for (int32_t k = 0; k < 4; ++k)
        if (k != channel)
            std::memset(outs[k], 0, bytes);
}

} // namespace

void SeparateChannels::routeAudio(int32_t sampleFrames)
{
    const float* in = audioIn.getBuffer() + blockOffset;
    float* out1 = audioOut1.getBuffer() + blockOffset;
    float* out2 = audioOut2.getBuffer() + blockOffset;
    float* out3 = audioOut3.getBuffer() + blockOffset;
    float* out4 = audioOut4.getBuffer() + blockOffset;

    const int32_t channel = selectedChannel;
    if (sampleFrames >= 256) {
        float* const outs[4] = {out1, out2, out3, out4};
        routeLarge(in, outs, sampleFrames, channel);
        return;
    }

    // One mask per output: all ones lets the sample's bits through, zero gives +0.0.
    const uint32_t pass1 = channel == 0 ? ~0u : 0u;
    const uint32_t pass2 = channel == 1 ? ~0u : 0u;
    const uint32_t pass3 = channel == 2 ? ~0u : 0u;
    const uint32_t pass4 = channel == 3 ? ~0u : 0u;

    // Eight samples at a time: the eight are read before any output of them is written, so an
    // output buffer that is also the input buffer is still routed correctly, and each output's
    // stores come in order, so the compiler needs no overlap checks to use vector registers.
    constexpr int32_t kChunk = 8;
    int32_t i = 0;
    for (; i + kChunk <= sampleFrames; i += kChunk) {
        uint32_t chunk[kChunk];
        for (int32_t j = 0; j < kChunk; ++j)
            chunk[j] = std::bit_cast<uint32_t>(in[i + j]);
        for (int32_t j = 0; j < kChunk; ++j)
            out1[i + j] = std::bit_cast<float>(chunk[j] & pass1);
        for (int32_t j = 0; j < kChunk; ++j)
            out2[i + j] = std::bit_cast<float>(chunk[j] & pass2);
        for (int32_t j = 0; j < kChunk; ++j)
            out3[i + j] = std::bit_cast<float>(chunk[j] & pass3);
        for (int32_t j = 0; j < kChunk; ++j)
            out4[i + j] = std::bit_cast<float>(chunk[j] & pass4);
    }
    for (; i < sampleFrames; ++i) {
        const uint32_t sample = std::bit_cast<uint32_t>(in[i]);
        out1[i] = std::bit_cast<float>(sample & pass1);
        out2[i] = std::bit_cast<float>(sample & pass2);
        out3[i] = std::bit_cast<float>(sample & pass3);
        out4[i] = std::bit_cast<float>(sample & pass4);
    }
}
