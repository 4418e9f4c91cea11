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
[[gnu::noinline]] void routeLarge(const float* in, float* out1, float* out2, float* out3, float* out4,
                                  int32_t frames, int32_t channel)
{
    const size_t bytes = static_cast<size_t>(frames) * sizeof(float);
    float* const outs[4] = {out1, out2, out3, out4};
    if (channel >= 0 && channel < 4)
        std::memmove(outs[channel], in, bytes);
    for (int32_t k = 0; k < 4; ++k)
        if (k != channel)
            std::memset(outs[k], 0, bytes);
}

// Four samples' bits in one vector register (a vector type of gcc and clang; every target of
// this module has 16-byte vectors). Loads and stores go through memcpy: the buffers need no
// particular alignment.
using Lanes = uint32_t __attribute__((vector_size(16)));

inline Lanes load4(const float* from)
{
    Lanes lanes;
    std::memcpy(&lanes, from, sizeof(lanes));
    return lanes;
}

inline void store4(float* to, Lanes lanes)
{
    std::memcpy(to, &lanes, sizeof(lanes));
}

// Short spans (a span ends at every event, so these are the spans of busy MIDI): each output
// gets the input's bits through its mask, all ones for the selected output and zero (+0.0) for
// the others. Eight samples are read before any of them is written, so an output buffer that
// is also the input buffer is still routed correctly; the last one to seven samples go four,
// then one at a time.
void routeSmall(const float* in, float* out1, float* out2, float* out3, float* out4, int32_t frames,
                int32_t channel)
{
    // The masks are made in vector registers (a comparison gives all ones where it holds).
    const Lanes selected = Lanes{} + static_cast<uint32_t>(channel);
    const auto pass1 = static_cast<Lanes>(selected == 0u);
    const auto pass2 = static_cast<Lanes>(selected == 1u);
    const auto pass3 = static_cast<Lanes>(selected == 2u);
    const auto pass4 = static_cast<Lanes>(selected == 3u);

    int32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        const Lanes a = load4(in + i);
        const Lanes b = load4(in + i + 4);
        store4(out1 + i, a & pass1);
        store4(out1 + i + 4, b & pass1);
        store4(out2 + i, a & pass2);
        store4(out2 + i + 4, b & pass2);
        store4(out3 + i, a & pass3);
        store4(out3 + i + 4, b & pass3);
        store4(out4 + i, a & pass4);
        store4(out4 + i + 4, b & pass4);
    }
    if (i + 4 <= frames) {
        const Lanes a = load4(in + i);
        store4(out1 + i, a & pass1);
        store4(out2 + i, a & pass2);
        store4(out3 + i, a & pass3);
        store4(out4 + i, a & pass4);
        i += 4;
    }
    // At most three: written out, so that the compiler makes no vector loop of them.
    auto one = [&](int32_t k) {
        const uint32_t sample = std::bit_cast<uint32_t>(in[k]);
        out1[k] = std::bit_cast<float>(sample & pass1[0]);
        out2[k] = std::bit_cast<float>(sample & pass2[0]);
        out3[k] = std::bit_cast<float>(sample & pass3[0]);
        out4[k] = std::bit_cast<float>(sample & pass4[0]);
    };
    switch (frames - i) {
    case 3:
        one(i + 2);
        [[fallthrough]];
    case 2:
        one(i + 1);
        [[fallthrough]];
    case 1:
        one(i);
        break;
    default:
        break;
    }
}

} // namespace

void SeparateChannels::routeAudio(int32_t sampleFrames)
{
    const int32_t offset = blockOffset;
    const float* in = audioIn.getBuffer() + offset;
    float* out1 = audioOut1.getBuffer() + offset;
    float* out2 = audioOut2.getBuffer() + offset;
    float* out3 = audioOut3.getBuffer() + offset;
    float* out4 = audioOut4.getBuffer() + offset;
    const int32_t channel = selectedChannel;
    if (sampleFrames >= 256) {
        routeLarge(in, out1, out2, out3, out4, sampleFrames, channel);
        return;
    }
    routeSmall(in, out1, out2, out3, out4, sampleFrames, channel);
}
