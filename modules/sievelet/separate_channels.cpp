#include "separate_channels.h"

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

// From this many samples on, the C library's copy and fill beat any loop written here.
constexpr int32_t kLargeSpan = 256;

// One span: `in` copied to `to`, +0.0 written to the other three outputs. The selected output
// first, then the others cleared, so an output buffer that is also the input buffer is still
// routed correctly. Kept out of line, as is routeSmall, so that routeAudio picks the outputs
// and jumps here without saving a register.
[[gnu::noinline]] void routeLarge(const float* in, float* to, float* zero1, float* zero2, float* zero3,
                                 int32_t frames)
{
    const size_t bytes = static_cast<size_t>(frames) * sizeof(float);
    std::memmove(to, in, bytes);
    std::memset(zero1, 0, bytes);
    std::memset(zero2, 0, bytes);
    std::memset(zero3, 0, bytes);
}

// `n` samples from `in` to `to` and +0.0 to the three others: the samples are read before any
// output of them is written, so an output buffer that is also the input buffer is still routed
// correctly, and each output's stores come in order, so the compiler needs no overlap checks
// to use vector registers.
template <int32_t n>
inline void routeChunk(const float* in, float* to, float* zero1, float* zero2, float* zero3)
{
    float chunk[n];
    for (int32_t j = 0; j < n; ++j)
        chunk[j] = in[j];
    for (int32_t j = 0; j < n; ++j)
        to[j] = chunk[j];
    for (int32_t j = 0; j < n; ++j)
        zero1[j] = 0.0f;
    for (int32_t j = 0; j < n; ++j)
        zero2[j] = 0.0f;
    for (int32_t j = 0; j < n; ++j)
        zero3[j] = 0.0f;
}

// The same for short spans, where a call to the C library costs more than the loop: sixteen
// samples at a time, then eight, four, two and one for what is left.
[[gnu::noinline]] void routeSmall(const float* in, float* to, float* zero1, float* zero2, float* zero3,
                                 int32_t frames)
{
    int32_t i = 0;
    for (; i + 16 <= frames; i += 16)
        routeChunk<16>(in + i, to + i, zero1 + i, zero2 + i, zero3 + i);
    if (frames & 8) {
        routeChunk<8>(in + i, to + i, zero1 + i, zero2 + i, zero3 + i);
        i += 8;
    }
    if (frames & 4) {
        routeChunk<4>(in + i, to + i, zero1 + i, zero2 + i, zero3 + i);
        i += 4;
    }
    if (frames & 2) {
        routeChunk<2>(in + i, to + i, zero1 + i, zero2 + i, zero3 + i);
        i += 2;
    }
    if (frames & 1)
        routeChunk<1>(in + i, to + i, zero1 + i, zero2 + i, zero3 + i);
}

void routeSpan(const float* in, float* to, float* zero1, float* zero2, float* zero3, int32_t frames)
{
    if (frames >= kLargeSpan)
        routeLarge(in, to, zero1, zero2, zero3, frames);
    else if (frames > 0)
        routeSmall(in, to, zero1, zero2, zero3, frames);
}

// One span of channels 5-16: +0.0 in all four outputs.
[[gnu::noinline]] void silenceSpan(float* out1, float* out2, float* out3, float* out4, int32_t frames)
{
    const size_t bytes = static_cast<size_t>(frames) * sizeof(float);
    std::memset(out1, 0, bytes);
    std::memset(out2, 0, bytes);
    std::memset(out3, 0, bytes);
    std::memset(out4, 0, bytes);
}

} // namespace

void SeparateChannels::routeAudio(int32_t sampleFrames)
{
    const float* in = audioIn.getBuffer() + blockOffset;
    float* out1 = audioOut1.getBuffer() + blockOffset;
    float* out2 = audioOut2.getBuffer() + blockOffset;
    float* out3 = audioOut3.getBuffer() + blockOffset;
    float* out4 = audioOut4.getBuffer() + blockOffset;
    switch (selectedChannel) {
    case 0:
        routeSpan(in, out1, out2, out3, out4, sampleFrames);
        break;
    case 1:
        routeSpan(in, out2, out1, out3, out4, sampleFrames);
        break;
    case 2:
        routeSpan(in, out3, out1, out2, out4, sampleFrames);
        break;
    case 3:
        routeSpan(in, out4, out1, out2, out3, sampleFrames);
        break;
    default:
        silenceSpan(out1, out2, out3, out4, sampleFrames);
        break;
    }
}
