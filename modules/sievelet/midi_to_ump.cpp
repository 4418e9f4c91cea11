#include "midi_to_ump.h"

#include <array>
#include <cstddef>

namespace pmi::midi {

namespace {

constexpr std::uint8_t kChannelVoice2 = 0x40;  // message type 4, group 0
constexpr std::uint8_t kSysEx7 = 0x30;         // message type 3, group 0
constexpr int kPacketBytes = 8;
constexpr int kSysExChunkBytes = 6;

// System-exclusive chunk statuses.
constexpr std::uint8_t kSysExComplete = 0x0;
constexpr std::uint8_t kSysExStart = 0x1;
constexpr std::uint8_t kSysExContinue = 0x2;
constexpr std::uint8_t kSysExEnd = 0x3;

// Controller numbers with a meaning of their own.
constexpr std::uint8_t kDataEntryMsb = 6;
constexpr std::uint8_t kDataEntryLsb = 38;
constexpr std::uint8_t kAssignableLsb = 98;
constexpr std::uint8_t kAssignableMsb = 99;
constexpr std::uint8_t kRegisteredLsb = 100;
constexpr std::uint8_t kRegisteredMsb = 101;

// Scale factors, as the nearest single-precision values.
constexpr float kVelocityScale = 516.0236206f;    // 65535 / 127
constexpr float kSevenBitScale = 8454660.0f;      // 2^30 / 127
constexpr float kBendScale = 6.1042607e-05f;      // 1 / 16382
constexpr float kFullScale30 = 1073741824.0f;     // 2^30

void putWord(std::uint8_t* packet, std::uint32_t word) noexcept
{
    packet[4] = static_cast<std::uint8_t>(word >> 24);
    packet[5] = static_cast<std::uint8_t>(word >> 16);
    packet[6] = static_cast<std::uint8_t>(word >> 8);
    packet[7] = static_cast<std::uint8_t>(word);
}

// Products on the 0 to 2^30 scale are converted to unsigned 32 bits: even a
// stray data byte of 0xFF stays below 2^32 (about 2.16e9 at most), so the
// conversion is always defined, and widen30To32 saturates anything past 2^30.
std::uint32_t sevenBitTo32(std::uint8_t value) noexcept
{
    return widen30To32(static_cast<std::uint32_t>(static_cast<float>(value) * kSevenBitScale));
}

std::uint32_t bendTo32(std::uint8_t lsb, std::uint8_t msb) noexcept
{
    const int centred = (static_cast<int>(msb) - 64) * 128 + static_cast<int>(lsb);
    float position = static_cast<float>(centred) * kBendScale + 0.5f;
    if (position < 0.0f)
        position = 0.0f;
    return widen30To32(static_cast<std::uint32_t>(position * kFullScale30));
}

// Number of data bytes that follow a channel status nibble (0x8-0xE).
// Every byte's conversion, computed once when the module loads by the very functions the
// tables stand for (any byte, not only 0-127: a malformed data byte converts as they say).
template <typename T, typename Convert>
std::array<T, 256> tableOf(Convert convert) noexcept
{
    std::array<T, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[static_cast<std::size_t>(byte)] = convert(static_cast<std::uint8_t>(byte));
    return table;
}

const std::array<std::uint16_t, 256> kVelocity16 = tableOf<std::uint16_t>(velocity7To16);
const std::array<std::uint32_t, 256> kSevenBit32 = tableOf<std::uint32_t>(sevenBitTo32);

int dataBytesFor(std::uint8_t statusNibble) noexcept
{
    return (statusNibble == 0xC || statusNibble == 0xD) ? 1 : 2;
}

} // namespace

// ---------------------------------------------------------------------------
// Header and scalings
// ---------------------------------------------------------------------------

int umpSizeInBytes(std::uint8_t messageType) noexcept
{
    static constexpr std::uint8_t sizes[16] = {
        4, 4, 4, 8, 8, 16, 4, 4, 8, 8, 8, 12, 12, 16, 16, 16,
    };
    return messageType < 16 ? sizes[messageType] : 0;
}

UmpHeader decodeUmpHeader(message_view packet) noexcept
{
    UmpHeader header;
    if (packet.data == nullptr || packet.size < 1)
        return header;
    const std::uint8_t type = packet.data[0] >> 4;
    if (umpSizeInBytes(type) != packet.size)
        return header;
    header.messageType = type;
    if (type == 4)
        header.channel = packet.data[1] & 0x0F; // size is 8 here
    return header;
}

std::uint16_t velocity7To16(std::uint8_t velocity) noexcept
{
    const float scaled = static_cast<float>(velocity) * kVelocityScale;
    if (scaled >= 65535.0f)
        return 0xFFFF;
    return static_cast<std::uint16_t>(scaled);
}

std::uint32_t widen30To32(std::uint32_t value) noexcept
{
    if (value > 0x3FFFFFFFu)
        value = 0x3FFFFFFFu;
    return (value << 2) | (value & 3u);
}

std::uint32_t upscaleBits(std::uint32_t value, int sourceBits, int destinationBits) noexcept
{
    const int scale = destinationBits - sourceBits;
    std::uint32_t shifted = value << scale;
    const std::uint32_t centre = 1u << (sourceBits - 1);
    if (value <= centre)
        return shifted;

    // Above the centre, repeat the bits below the top one into the new low
    // bits so that the maximum maps to all ones.
    const int repeatBits = sourceBits - 1;
    std::uint32_t repeat = value & (centre - 1u);
    if (scale > repeatBits)
        repeat <<= (scale - repeatBits);
    else
        repeat >>= (repeatBits - scale);
    while (repeat != 0) {
        shifted |= repeat;
        repeat >>= repeatBits;
    }
    return shifted;
}

// ---------------------------------------------------------------------------
// Converter
// ---------------------------------------------------------------------------

MidiToUmpConverter::MidiToUmpConverter(PacketReceiver receiver_) noexcept
    : receiver(receiver_)
{
    for (int channel = 0; channel < kChannels; ++channel) {
        registeredParam[channel] = kNoParameter;
        assignableParam[channel] = kNoParameter;
        dataEntry[channel] = 0;
    }
}

void MidiToUmpConverter::deliver(message_view packet, std::int32_t timestamp) const noexcept
{
    if (receiver.function != nullptr)
        receiver.function(receiver.context, packet, timestamp);
}

void MidiToUmpConverter::processMessage(message_view message, std::int32_t timestamp) noexcept
{
    if (message.data == nullptr || message.size < 1)
        return;
    const std::uint8_t* in = message.data;

    // Already a packet: the first byte of a MIDI 1.0 message is a status byte
    // (0x80 or above), while message types 0x0-0x5 start at most at 0x5F.
    if (message.size >= 4 && in[0] <= 0x5F) {
        deliver(message, timestamp);
        return;
    }

    std::uint8_t status = in[0] >> 4;
    const std::uint8_t channel = in[0] & 0x0F;
    if (status < 0x8)
        return; // data bytes without a status byte

    if (status == 0xF) {
        if (in[0] == 0xF0)
            systemExclusive(message, timestamp);
        return; // other system messages have no translation
    }

    if (message.size < 1 + dataBytesFor(status))
        return; // truncated

    if (status == 0xB) {
        controlChange(channel, in[1], in[2], timestamp);
        return;
    }

    std::uint8_t packet[kPacketBytes] = {kChannelVoice2, 0, 0, 0, 0, 0, 0, 0};
    if (status == 0x9 && in[2] == 0)
        status = 0x8; // note-on with velocity 0 is a note-off
    packet[1] = static_cast<std::uint8_t>((status << 4) | channel);

    switch (status) {
    case 0x8:
    case 0x9: {
        const std::uint16_t velocity = kVelocity16[in[2]];
        packet[2] = in[1];
        packet[4] = static_cast<std::uint8_t>(velocity >> 8);
        packet[5] = static_cast<std::uint8_t>(velocity);
        break;
    }
    case 0xA:
        packet[2] = in[1];
        putWord(packet, kSevenBit32[in[2]]);
        break;
    case 0xC:
        // Option flags stay 0: no bank is marked valid.
        packet[4] = in[1] & 0x7F;
        break;
    case 0xD:
        putWord(packet, kSevenBit32[in[1]]);
        break;
    case 0xE:
        putWord(packet, bendTo32(in[1], in[2]));
        break;
    default:
        return;
    }
    deliver(message_view{packet, kPacketBytes}, timestamp);
}

void MidiToUmpConverter::controlChange(std::uint8_t channel, std::uint8_t controller,
                                       std::uint8_t value, std::int32_t timestamp) noexcept
{
    std::uint16_t& registered = registeredParam[channel];
    std::uint16_t& assignable = assignableParam[channel];
    std::uint16_t& entry = dataEntry[channel];

    // Parameter selection: no packet. A number that was "none" keeps 0x7F in
    // the half that this controller does not write.
    switch (controller) {
    case kRegisteredMsb:
        registered = static_cast<std::uint16_t>((value << 7) | (registered & 0x7F));
        assignable = kNoParameter;
        return;
    case kRegisteredLsb:
        registered = static_cast<std::uint16_t>((registered & 0x3F80) + value);
        assignable = kNoParameter;
        return;
    case kAssignableMsb:
        assignable = static_cast<std::uint16_t>((value << 7) | (assignable & 0x7F));
        registered = kNoParameter;
        return;
    case kAssignableLsb:
        assignable = static_cast<std::uint16_t>((assignable & 0x3F80) + value);
        registered = kNoParameter;
        return;
    default:
        break;
    }

    std::uint8_t packet[kPacketBytes] = {kChannelVoice2, 0, controller, 0, 0, 0, 0, 0};

    if (controller == kDataEntryMsb || controller == kDataEntryLsb) {
        if (controller == kDataEntryMsb)
            entry = static_cast<std::uint16_t>((value << 7) | (entry & 0x7F));
        else
            entry = static_cast<std::uint16_t>((entry & 0x3F80) + value);

        // Registered controller when one is selected, assignable otherwise.
        // With nothing selected at all, the packet carries the all-ones
        // parameter number 0x7F/0x7F.
        std::uint16_t number = 0x3FFF;
        std::uint8_t kind = 0x3;
        if (registered != kNoParameter) {
            number = registered;
            kind = 0x2;
        } else if (assignable != kNoParameter) {
            number = assignable;
        }
        packet[1] = static_cast<std::uint8_t>((kind << 4) | channel);
        packet[2] = static_cast<std::uint8_t>(number >> 7);
        packet[3] = static_cast<std::uint8_t>(number & 0x7F);
        putWord(packet, upscaleBits(entry, 14, 32));
        // Selections and the data-entry value stay, so further data entry
        // goes to the same parameter.
    } else {
        packet[1] = static_cast<std::uint8_t>(0xB0 | channel);
        putWord(packet, kSevenBit32[value]);
    }
    deliver(message_view{packet, kPacketBytes}, timestamp);
}

void MidiToUmpConverter::systemExclusive(message_view message, std::int32_t timestamp) const noexcept
{
    // Payload: everything between the 0xF0 and the last byte, which is taken
    // to be the end-of-exclusive byte whatever its value.
    const std::uint8_t* payload = message.data + 1;
    std::int64_t left = message.size - 2;
    bool first = true;
    while (left > 0) {
        const int count = left > kSysExChunkBytes ? kSysExChunkBytes : static_cast<int>(left);
        const bool last = left <= kSysExChunkBytes;
        const std::uint8_t chunkStatus = first ? (last ? kSysExComplete : kSysExStart)
                                               : (last ? kSysExEnd : kSysExContinue);

        std::uint8_t packet[kPacketBytes] = {kSysEx7, 0, 0, 0, 0, 0, 0, 0};
        packet[1] = static_cast<std::uint8_t>((chunkStatus << 4) | count);
        for (int i = 0; i < count; ++i)
            packet[2 + i] = payload[i];
        deliver(message_view{packet, kPacketBytes}, timestamp);

        payload += count;
        left -= count;
        first = false;
    }
}

} // namespace pmi::midi
